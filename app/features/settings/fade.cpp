/*
 * Runs one opacity fade at a time on a widget through a QGraphicsOpacityEffect that exists only
 * while the widget is below full opacity. A new call stops any fade still running and animates on
 * from the current opacity; reaching full opacity removes the effect again.
 */
#include "app/features/settings/fade.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

#include "app/core/theme/app_theme.h"

namespace kivo::split_parts {

void fadeTo(QWidget* widget, double opacity, std::function<void()> done) {
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
  // Fading to full opacity without an effect needs none: the call goes straight to settle.
  if (effect == nullptr && opacity < 1.0) {
    effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(1.0);
    widget->setGraphicsEffect(effect);
  }
  if (effect != nullptr) {
    // Fades are created as children of the effect, so this finds the previous one; stop does not
    // emit finished, so that fade's settle and done never run.
    if (auto* running = effect->findChild<QPropertyAnimation*>()) running->stop();
  }
  const auto settle = [widget, opacity, done = std::move(done)] {
    if (opacity >= 1.0) {
      widget->setGraphicsEffect(nullptr);
    } else if (auto* e = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect())) {
      e->setOpacity(opacity);
    }
    if (done) done();
  };
  if (effect == nullptr || !theme::animationsEnabled() || !widget->isVisible()) {
    settle();
    return;
  }
  // No start value is set, so the animation begins at the effect's current opacity and an
  // interrupted fade continues from where it stopped.
  auto* animation = new QPropertyAnimation(effect, "opacity", effect);
  animation->setDuration(kAnimationMs);
  animation->setEndValue(opacity);
  // The widget is the connection's context, so settle never runs after the widget is destroyed.
  QObject::connect(animation, &QPropertyAnimation::finished, widget, settle);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace kivo::split_parts
