#pragma once

// A number that moves to a target over a fixed time, repainting its widget on every step; it
// jumps straight to the target when animations are off or the widget is not on screen.

#include <QObject>

class QVariantAnimation;
class QWidget;

namespace kivo {

class AnimatedNumber final : public QObject {
 public:
  AnimatedNumber(QWidget* owner, int durationMs, double initial);

  double value() const { return _value; }
  void animateTo(double target);

 private:
  QWidget* _owner;
  QVariantAnimation* _animation;
  double _value;
};

}  // namespace kivo
