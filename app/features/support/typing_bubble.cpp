/*
 * Draws the three-dot typing indicator inside a fixed 64×36 chat bubble. A looping one-second
 * animation is created when the bubble is shown and deleted when it is hidden. Each animation
 * value repaints the dots with opacities offset from one another.
 */
#include "app/features/support/typing_bubble.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>

#include "app/core/theme/app_theme.h"
#include "app/features/support/bubble.h"

namespace kivo::support_chat {

// ---- TypingBubble

TypingBubble::TypingBubble(QWidget* parent) : QWidget(parent) {
  setObjectName("typingBubble");
  setFixedSize(sizeHint());
}

QSize TypingBubble::sizeHint() const { return {64, 36}; }

double TypingBubble::dotOpacity(int index, double t) {
  // Each dot lags the one before by a third of a cycle, and x is its distance from mid-cycle
  // (0..0.5). At t=0, dot 0 has x=0.5 and opacity 0.3. Dot 1 has fmod=0.333 and x≈0.167, so its
  // opacity is 0.3+1.4·0.333≈0.77.
  const double x = std::abs(std::fmod(t + index / 3.0, 1.0) - 0.5);
  return std::clamp(0.3 + 1.4 * (0.5 - x), 0.0, 1.0);
}

bool TypingBubble::isAnimating() const {
  return _animation && _animation->state() == QAbstractAnimation::Running;
}

void TypingBubble::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Without animations the dots stay frozen at t=0. If an animation already exists, another show
  // does not start a second one.
  if (!theme::animationsEnabled() || _animation) return;
  _animation = new QVariantAnimation(this);
  _animation->setStartValue(0.0);
  _animation->setEndValue(1.0);
  _animation->setDuration(1000);
  _animation->setLoopCount(-1);
  connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _t = v.toDouble();
    update();
  });
  _animation->start();
}

void TypingBubble::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Deleting the animation on hide stops the timer while the bubble is out of sight. The next show
  // builds a new one.
  delete _animation;
  _animation = nullptr;
}

void TypingBubble::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPainterPath path = bubblePath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), false);
  p.fillPath(path, theme::placeholderFill());
  p.setPen(QPen(QColor(255, 255, 255, 0x1F), 1));
  p.drawPath(path);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 3; ++i) {
    QColor dot(Qt::white);
    dot.setAlphaF(dotOpacity(i, _t));
    p.setBrush(dot);
    p.drawEllipse(QRectF(18 + i * 11, height() / 2.0 - 3.5, 7, 7));
  }
}

}  // namespace kivo::support_chat
