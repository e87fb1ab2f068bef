/*
 * A chevron glyph that rotates half a turn between closed and open, and a helper that fades a
 * widget in or out. setOpen drives a variant animation whose values are stored in _turn and
 * repainted. fadeVisible animates an opacity effect and removes the effect when the fade ends.
 */
#include "app/core/widgets/turning_chevron.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QVariantAnimation>

#include "app/core/theme/app_theme.h"

namespace kivo {

TurningChevron::TurningChevron(int size, QColor colour, QWidget* parent)
    : QWidget(parent), _size(size), _colour(colour), _animation(new QVariantAnimation(this)) {
  setFixedSize(size, size);
  // Mouse events pass through to whatever lies beneath the chevron.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _animation->setDuration(kTurnMs);
  _animation->setEasingCurve(QEasingCurve::InOutCubic);
  connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    _turn = value.toDouble();
    update();
  });
}

void TurningChevron::setOpen(bool open) {
  if (open == _open) return;
  _open = open;
  _animation->stop();
  const double target = open ? 1.0 : 0.0;
  if (!theme::animationsEnabled() || !isVisible()) {
    _turn = target;
    update();
    return;
  }
  // Starting from the current _turn means a reversal midway, say at 0.4, turns back from 0.4
  // rather than jumping to an end first.
  _animation->setStartValue(_turn);
  _animation->setEndValue(target);
  _animation->start();
}

void TurningChevron::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // The glyph rotates about the centre: a _turn of 0.5 gives 90 degrees and 1 gives 180.
  p.translate(width() / 2.0, height() / 2.0);
  p.rotate(180.0 * _turn);
  p.translate(-width() / 2.0, -height() / 2.0);
  p.setPen(_colour);
  p.setFont(theme::iconFont(_size));
  p.drawText(rect(), Qt::AlignCenter, theme::iconGlyph(QStringLiteral("expand_more")));
}

void fadeVisible(QWidget* body, bool visible) {
  // Deleting the old effect also deletes its animation, a child of the effect, so that fade's
  // finished handler never runs.
  delete body->graphicsEffect();  // an earlier fade still running
  if (!theme::animationsEnabled() || !body->parentWidget() || !body->parentWidget()->isVisible()) {
    body->setVisible(visible);
    return;
  }
  auto* effect = new QGraphicsOpacityEffect(body);
  effect->setOpacity(visible ? 0.0 : 1.0);
  body->setGraphicsEffect(effect);
  // The body is shown even when fading out, so the fade can be seen; the handler hides it at the
  // end.
  body->show();
  auto* animation = new QPropertyAnimation(effect, "opacity", effect);
  animation->setDuration(TurningChevron::kTurnMs);
  animation->setEndValue(visible ? 1.0 : 0.0);
  QPointer<QWidget> target(body);
  QObject::connect(animation, &QPropertyAnimation::finished, body, [target, visible] {
    if (!target) return;
    // The effect goes once the fade is over: it would keep the body drawn through a pixmap.
    target->setGraphicsEffect(nullptr);
    target->setVisible(visible);
  });
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace kivo
