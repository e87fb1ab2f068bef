#pragma once

// The one source of time of the module: every wait, poll and clock goes through it, so tests can
// run long waits in virtual time and assert the order of events.
//
// VirtualTimeSource fires sleeps and timers in due order, each with the clock at its due time, and
// processes Qt events in between; `runOut` moves from one due time to the next while anything
// waits, so a test can finish what it left sleeping. A destroyed virtual source uninstalls itself.

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

namespace kivo {

class PeriodicTimer {
 public:
  virtual ~PeriodicTimer() = default;  // destroying the timer stops it
};

class TimeSource {
 public:
  virtual ~TimeSource() = default;

  virtual QDateTime now() const = 0;  // local date and time
  virtual QCoro::Task<void> sleepFor(std::chrono::milliseconds duration) = 0;
  // Calls `tick` every `interval` until the returned timer is destroyed.
  virtual std::unique_ptr<PeriodicTimer> every(std::chrono::milliseconds interval,
                                               std::function<void()> tick) = 0;

  // The process-wide source: the system clock unless a test installed another one.
  static TimeSource& current();
  // Installs `source` (not owned) as the current one; nullptr restores the system clock.
  static void setCurrent(TimeSource* source);
};

// Virtual time for tests: nothing moves until advance() is called; sleeps and timers fire in
// due order, each with the clock set to its own due time.
class VirtualTimeSource : public TimeSource {
 public:
  explicit VirtualTimeSource(QDateTime start);
  ~VirtualTimeSource() override;

  QDateTime now() const override;
  QCoro::Task<void> sleepFor(std::chrono::milliseconds duration) override;
  std::unique_ptr<PeriodicTimer> every(std::chrono::milliseconds interval,
                                       std::function<void()> tick) override;

  // Moves the clock forward, firing everything that falls due on the way (and processing the
  // Qt events that the woken coroutines post).
  void advance(std::chrono::milliseconds by);

  // Whether anything is still waiting on this clock (sleepers, periodic ticks).
  bool hasPending() const;
  // Moves the clock on by `horizon` at most, for as long as anything waits: what a finished test
  // leaves sleeping then ends (its owners are gone, so each one returns) instead of staying
  // suspended for ever.
  void runOut(std::chrono::milliseconds horizon);

 private:
  struct State;
  std::shared_ptr<State> _state;
};

}  // namespace kivo
