// The helper screen tests settle their frames with: it must end animations the way running out
// does, handlers included, and leave alone what has no end.

#include "tests/support/screen/settle.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>

namespace kivo {
namespace {

QVariantAnimation* glide(QObject* parent, double from, double to, double* seen) {
  auto* animation = new QVariantAnimation(parent);
  animation->setDuration(60'000);  // far longer than the test: only the helper can end it
  animation->setStartValue(from);
  animation->setEndValue(to);
  QObject::connect(animation, &QVariantAnimation::valueChanged,
                   [seen](const QVariant& value) { *seen = value.toDouble(); });
  return animation;
}

TEST(FinishAnimations, EndsEveryRunningAnimationAsIfItRanOut) {
  auto window = std::make_unique<QWidget>();
  auto* inner = new QWidget(window.get());
  window->show();

  // A slide whose end starts a second one, as a cover that hands over to a fade.
  double slide = -1, next = -1, back = -1, first = -1, second = -1, pulse = -1;
  int finished = 0;
  auto* slideAnimation = glide(window.get(), 0, 1, &slide);
  QObject::connect(slideAnimation, &QAbstractAnimation::finished, [&] {
    ++finished;
    glide(inner, 0, 5, &next)->start(QAbstractAnimation::DeleteWhenStopped);
  });
  slideAnimation->start();

  // Running backwards, the end is the start value.
  auto* backwards = glide(inner, 2, 3, &back);
  backwards->setDirection(QAbstractAnimation::Backward);
  backwards->start();

  // A group ends its members in order.
  auto* group = new QSequentialAnimationGroup(inner);
  group->addAnimation(glide(nullptr, 0, 7, &first));
  group->addAnimation(glide(nullptr, 0, 9, &second));
  group->start();

  // A pulse for ever has no end and keeps running; a paused animation stays paused.
  auto* looping = glide(inner, 0, 1, &pulse);
  looping->setLoopCount(-1);
  looping->start();
  double held = -1;
  auto* paused = glide(inner, 0, 1, &held);
  paused->start();
  paused->pause();
  // One made and left unstarted is no business of the helper either.
  double idle = -1;
  glide(inner, 0, 1, &idle);

  EXPECT_EQ(test::finishAnimations(), 4);  // the slide, the one it started, backwards, the group
  EXPECT_EQ(slide, 1.0);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(next, 5.0);
  EXPECT_EQ(back, 2.0);
  EXPECT_EQ(backwards->state(), QAbstractAnimation::Stopped);
  EXPECT_EQ(first, 7.0);
  EXPECT_EQ(second, 9.0);
  EXPECT_EQ(group->state(), QAbstractAnimation::Stopped);
  EXPECT_EQ(looping->state(), QAbstractAnimation::Running);
  EXPECT_EQ(paused->state(), QAbstractAnimation::Paused);
  EXPECT_EQ(idle, -1.0);

  EXPECT_EQ(test::finishAnimations(), 0);  // nothing left that ends
}

TEST(FinishAnimations, AnAnimationDeletedByAnotherOnesEndIsSkipped) {
  auto window = std::make_unique<QWidget>();
  double fade = -1, other = -1;
  // The first one found ends by deleting the widget that holds the second, as a fade that
  // removes its body.
  auto* first = glide(window.get(), 0, 1, &fade);
  auto* body = new QWidget(window.get());
  QPointer<QVariantAnimation> second = glide(body, 0, 1, &other);
  QObject::connect(first, &QAbstractAnimation::finished, [body] { delete body; });
  window->show();
  first->start();
  second->start();

  EXPECT_EQ(test::finishAnimations(), 1);
  EXPECT_EQ(fade, 1.0);
  EXPECT_TRUE(second.isNull());

  // A property animation that deletes itself when stopped leaves its property at the end value.
  auto* target = new QWidget(window.get());
  auto* move = new QPropertyAnimation(target, "minimumWidth", target);
  move->setDuration(60'000);
  move->setStartValue(0);
  move->setEndValue(120);
  QPointer<QPropertyAnimation> watched = move;
  move->start(QAbstractAnimation::DeleteWhenStopped);
  EXPECT_EQ(test::finishAnimations(), 1);
  EXPECT_EQ(target->minimumWidth(), 120);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(watched.isNull());
}

}  // namespace
}  // namespace kivo
