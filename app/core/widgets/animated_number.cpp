/*
 * Drives the shown value with a QVariantAnimation owned by this object; each step stores the value
 * and repaints the owner, and animateTo always starts from the current value.
 */
#include "app/core/widgets/animated_number.h"

#include "app/core/theme/app_theme.h"

#include <QVariantAnimation>
#include <QWidget>

namespace kivo {

AnimatedNumber::AnimatedNumber(QWidget* owner, int durationMs, double initial)
    : QObject(owner), _owner(owner), _animation(new QVariantAnimation(this)), _value(initial) {
  _animation->setDuration(durationMs);
  connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    _value = value.toDouble();
    _owner->update();
  });
}

void AnimatedNumber::animateTo(double target) {
  // Stopping first keeps a move still running from overwriting the jumped or restarted value.
  _animation->stop();
  if (!theme::animationsEnabled() || !_owner->isVisible()) {
    _value = target;
    _owner->update();
    return;
  }
  _animation->setStartValue(_value);
  _animation->setEndValue(target);
  _animation->start();
}

}  // namespace kivo
