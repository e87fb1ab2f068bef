/*
 * Checks waitUntil against a timer, a queued call and a deferred delete, against a limit it must
 * wait out before failing, against a condition that becomes true just as the limit passes, and
 * against a condition already true on entry.
 */
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "tests/support/qt_test_support.h"

namespace kivo::test {
namespace {

using namespace std::chrono_literals;

TEST(WaitUntil, RunsTheEventLoopUntilTheConditionHolds) {
  ensureCoreApplication();
  bool fired = false;
  QTimer::singleShot(30ms, [&] { fired = true; });
  bool queued = false;
  QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { queued = true; },
                            Qt::QueuedConnection);
  auto* doomed = new QObject;
  QPointer<QObject> watch(doomed);
  // Deleted only if waitUntil also sends deferred deletes, which a plain event pass outside a
  // running loop does not.
  doomed->deleteLater();

  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(waitUntil([&] { return fired && queued && watch.isNull(); }, 5s));
  EXPECT_LT(clock.elapsed(), 5000);
}

TEST(WaitUntil, GivesUpOnlyOnceTheLimitHasPassed) {
  ensureCoreApplication();
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(waitUntil([] { return false; }, 100ms));
  EXPECT_GE(clock.elapsed(), 100);
}

TEST(WaitUntil, CountsAConditionMetAsTheLimitPasses) {
  ensureCoreApplication();
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(waitUntil([&] { return clock.elapsed() >= 100; }, 100ms));
}

TEST(WaitUntil, AnswersAtOnceWhenTheConditionAlreadyHolds) {
  ensureCoreApplication();
  bool queued = false;
  QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { queued = true; },
                            Qt::QueuedConnection);
  EXPECT_TRUE(waitUntil([] { return true; }, 0ms));
  // A condition already true returns before any event is processed, so the queued call has not
  // run.
  EXPECT_FALSE(queued);
  // Runs the queued call now, while the local it writes to still exists.
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace kivo::test
