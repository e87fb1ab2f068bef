/*
 * These tests drive a VirtualTimeSource by hand. Coroutines suspend in sleepFor, and advance moves
 * the virtual clock forward, resuming each due sleeper while now() reads that sleeper's due time.
 * A timer made by every() ticks on the same clock until its handle is destroyed.
 * TimeSource::current() returns the installed source, or the system clock when none is installed,
 * and a system sleep resumes only while a Qt event loop runs.
 */
#include "app/core/state/time_source.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>
#include <vector>

namespace kivo {
namespace {

using std::chrono::milliseconds;

// A fixed start instant, so every recorded time is a plain millisecond offset from it.
const QDateTime kStart(QDate(2026, 3, 1), QTime(12, 0));

// The name is copied into the coroutine frame, but log is held by reference and must outlive the
// task.
QCoro::Task<void> sleepAndRecord(TimeSource& time, milliseconds d, std::string name,
                                 std::vector<std::pair<std::string, qint64>>& log) {
  co_await time.sleepFor(d);
  // Records the offset seen at the moment of waking, so each entry shows which virtual time that
  // resumption observed.
  log.emplace_back(name, kStart.msecsTo(time.now()));
}

TEST(VirtualTimeSourceTest, SleepsWakeInDueOrderWithTheClockAtTheirDueTime) {
  VirtualTimeSource time(kStart);
  std::vector<std::pair<std::string, qint64>> log;
  auto a = sleepAndRecord(time, milliseconds(300), "a", log);
  auto b = sleepAndRecord(time, milliseconds(100), "b", log);
  auto c = sleepAndRecord(time, milliseconds(300), "c", log);
  auto zero = sleepAndRecord(time, milliseconds(0), "zero", log);

  // After 99 ms only the zero sleep has woken; b's 100 ms due time is still one millisecond away.
  time.advance(milliseconds(99));
  EXPECT_EQ(log.size(), 1u);
  time.advance(milliseconds(1000));
  using Entry = std::pair<std::string, qint64>;
  // a and c share the 300 ms due time and wake in the order they were started. Each sees now() at
  // its own due time, not at the end of the 1000 ms advance.
  EXPECT_EQ(log, (std::vector<Entry>{{"zero", 0}, {"b", 100}, {"a", 300}, {"c", 300}}));
  // Once every sleeper has woken, the clock rests at the sum of both advances: 99 + 1000 = 1099.
  EXPECT_EQ(kStart.msecsTo(time.now()), 1099);
}

TEST(VirtualTimeSourceTest, ChainedSleepsInsideOneAdvanceAllRun) {
  VirtualTimeSource time(kStart);
  std::vector<qint64> wakes;
  auto body = [&]() -> QCoro::Task<void> {
    for (int i = 0; i < 3; ++i) {
      co_await time.sleepFor(milliseconds(250));
      wakes.push_back(kStart.msecsTo(time.now()));
    }
  };
  auto task = body();
  // Each wake registers the next 250 ms sleep, which still falls inside the same 800 ms advance,
  // so all three iterations run at 250, 500 and 750.
  time.advance(milliseconds(800));
  EXPECT_EQ(wakes, (std::vector<qint64>{250, 500, 750}));
}

TEST(VirtualTimeSourceTest, PeriodicTimerTicksUntilDestroyedEvenFromItsOwnTick) {
  VirtualTimeSource time(kStart);
  std::vector<qint64> ticks;
  std::unique_ptr<PeriodicTimer> timer;
  timer = time.every(milliseconds(1000), [&] {
    ticks.push_back(kStart.msecsTo(time.now()));
    // The timer resets its own handle from inside its third tick, which must be allowed.
    if (ticks.size() == 3) timer.reset();
  });
  time.advance(milliseconds(2500));
  // 2500 ms covers only the ticks due at 1000 and 2000.
  EXPECT_EQ(ticks, (std::vector<qint64>{1000, 2000}));
  time.advance(milliseconds(10000));
  // The tick at 3000 destroys the timer, so the further 10000 ms brings no tick at 4000 or later.
  EXPECT_EQ(ticks, (std::vector<qint64>{1000, 2000, 3000}));
}

TEST(TimeSourceTest, CurrentIsTheInstalledSourceAndFallsBackToTheSystemClock) {
  {
    VirtualTimeSource time(kStart);
    TimeSource::setCurrent(&time);
    // While it is installed, current() is the virtual source, whose clock still stands at its
    // starting instant.
    EXPECT_EQ(TimeSource::current().now(), kStart);
  }
  // A destroyed virtual source uninstalls itself.
  EXPECT_LE(qAbs(TimeSource::current().now().secsTo(QDateTime::currentDateTime())), 5);
}

TEST(TimeSourceTest, SystemSleepResumesFromTheEventLoop) {
  int argc = 0;
  // An application with argc 0 and no argv, so that exec() can run the event loop the system sleep
  // resumes from.
  QCoreApplication app(argc, nullptr);
  bool woke = false;
  auto body = [&]() -> QCoro::Task<void> {
    co_await TimeSource::current().sleepFor(milliseconds(1));
    woke = true;
    // Quitting from the resumed coroutine ends exec(); if the sleep never resumed, the test would
    // hang rather than fail.
    QCoreApplication::quit();
  };
  // The task starts before exec(), and its 1 ms sleep can resume only once the loop is running.
  auto task = body();
  app.exec();
  EXPECT_TRUE(woke);
}

}  // namespace
}  // namespace kivo
