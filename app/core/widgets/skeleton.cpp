/*
 * Loading placeholders. Skeleton is a column whose whole content fades through one
 * QGraphicsOpacityEffect. SkeletonBox is a rounded block of placeholder fill placed inside it.
 * Skeleton creates its looping animation on show and deletes it on hide, so it runs only while
 * visible and never when the theme turns animations off. Each animation value becomes an opacity
 * through setPulse.
 */
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/skeleton.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kivo {

namespace {

constexpr double kLowOpacity = 0.45;
constexpr double kOpacitySwing = 0.4;

}  // namespace

// Runs 0 → 1 → 0, each way one kSkeletonMs, for as long as the placeholder is shown.
struct Skeleton::Anim : QVariantAnimation {
  explicit Anim(QObject* parent) : QVariantAnimation(parent) {
    // Twice kSkeletonMs covers both halves of one fade in and out.
    setDuration(2 * theme::kSkeletonMs);
    setStartValue(0.0);
    setKeyValueAt(0.5, 1.0);
    setEndValue(0.0);
    // A loop count of -1 repeats until the animation is deleted on hide.
    setLoopCount(-1);
  }
};

Skeleton::Skeleton(QWidget* parent)
    : QWidget(parent), _layout(new QVBoxLayout(this)), _opacity(new QGraphicsOpacityEffect(this)) {
  _layout->setContentsMargins(0, 0, 0, 0);
  _layout->setSpacing(14);
  setGraphicsEffect(_opacity);
  // Sets the low opacity before the first show, which is also what stays when animations are off.
  setPulse(0);
}

bool Skeleton::isAnimating() const {
  return _anim && _anim->state() == QAbstractAnimation::Running;
}

double Skeleton::currentOpacity() const { return _opacity->opacity(); }

// Maps 0 → 0.45, 0.5 → 0.65 and 1 → 0.85.
void Skeleton::setPulse(double value) { _opacity->setOpacity(kLowOpacity + kOpacitySwing * value); }

void Skeleton::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The guard keeps a repeated show event from starting a second animation.
  if (_anim || !theme::animationsEnabled()) return;
  _anim = new Anim(this);
  connect(_anim, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { setPulse(value.toDouble()); });
  _anim->start();
}

void Skeleton::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Deleting stops the animation; the reset means the next show starts from 0.45.
  delete _anim;
  _anim = nullptr;
  setPulse(0);
}

SkeletonBox::SkeletonBox(int height, int width, int radius, QWidget* parent)
    : QWidget(parent), _radius(radius) {
  setFixedHeight(height);
  // A negative width lets the box stretch across at its fixed height.
  if (width >= 0) {
    setFixedWidth(width);
  } else {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
}

void SkeletonBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(rect(), _radius, _radius);
  painter.fillPath(shape, theme::placeholderFill());
}

}  // namespace kivo
