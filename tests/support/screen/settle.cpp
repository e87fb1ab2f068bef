#include "tests/support/screen/settle.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace kivo::test {

namespace {

// Top-level animations (a group's members follow their group) that are running and would end.
std::vector<QPointer<QAbstractAnimation>> endingAnimations() {
  std::vector<QPointer<QAbstractAnimation>> found;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    for (QAbstractAnimation* animation : window->findChildren<QAbstractAnimation*>()) {
      if (animation->group() == nullptr && animation->state() == QAbstractAnimation::Running &&
          animation->totalDuration() >= 0) {
        found.emplace_back(animation);
      }
    }
  }
  return found;
}

}  // namespace

int finishAnimations() {
  int finished = 0;
  for (int round = 0; round < 20; ++round) {
    const auto running = endingAnimations();
    if (running.empty()) break;
    for (const QPointer<QAbstractAnimation>& animation : running) {
      // An earlier one's `finished` may have stopped or deleted it.
      if (animation.isNull() || animation->state() != QAbstractAnimation::Running) continue;
      const bool forward = animation->direction() == QAbstractAnimation::Forward;
      animation->setCurrentTime(forward ? animation->totalDuration() : 0);
      ++finished;
    }
  }
  return finished;
}

}  // namespace kivo::test
