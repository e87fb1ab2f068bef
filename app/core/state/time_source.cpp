/*
 * Supplies the program's clock in two forms: a system source backed by the wall clock and Qt
 * timers, and a virtual source for tests that keeps a queue of callbacks keyed by their due time
 * in milliseconds since its start. TimeSource::current returns the installed source or the system
 * one, and a VirtualTimeSource clears that installation when it is destroyed. In virtual time,
 * sleepFor and every only queue entries; advance and runOut then take them out in due order, set
 * the clock to each entry's time, run it and let Qt process the events it posted.
 */
#include "app/core/state/time_source.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QTimer>

#include <coroutine>
#include <map>
#include <utility>

namespace kivo {

namespace {

class QtPeriodicTimer : public PeriodicTimer {
 public:
  // The timer starts at once and calls tick on each timeout; it is a member, so destroying this
  // object destroys the QTimer and the ticks stop.
  QtPeriodicTimer(std::chrono::milliseconds interval, std::function<void()> tick) {
    _timer.setInterval(interval);
    QObject::connect(&_timer, &QTimer::timeout, std::move(tick));
    _timer.start();
  }

 private:
  QTimer _timer;
};

class SystemTimeSource : public TimeSource {
 public:
  QDateTime now() const override { return QDateTime::currentDateTime(); }

  QCoro::Task<void> sleepFor(std::chrono::milliseconds duration) override {
    QTimer timer;
    timer.setSingleShot(true);
    // A zero or negative duration becomes a zero-length single shot, so the coroutine still
    // suspends until the event loop delivers the timeout.
    timer.start(duration.count() > 0 ? duration : std::chrono::milliseconds(0));
    co_await timer;
  }

  std::unique_ptr<PeriodicTimer> every(std::chrono::milliseconds interval,
                                       std::function<void()> tick) override {
    return std::make_unique<QtPeriodicTimer>(interval, std::move(tick));
  }
};

SystemTimeSource& systemSource() {
  static SystemTimeSource source;
  return source;
}

TimeSource* g_current = nullptr;

// Events are processed only when a QCoreApplication exists, so a test without one can still drive
// the virtual clock.
void processPostedEvents() {
  if (QCoreApplication::instance() != nullptr) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

}  // namespace

TimeSource& TimeSource::current() { return g_current != nullptr ? *g_current : systemSource(); }

void TimeSource::setCurrent(TimeSource* source) { g_current = source; }

namespace {

struct VirtualClock {
  struct Entry {
    std::function<void()> fire;
  };

  QDateTime start;
  qint64 elapsedMs = 0;
  // Equal due times keep their insertion order, so events fire in the order they were set up.
  std::multimap<qint64, Entry> due;

  void schedule(qint64 at, std::function<void()> fire) { due.emplace(at, Entry{std::move(fire)}); }
};

struct VirtualPeriodic {
  bool alive = true;
  qint64 step = 1;
  std::function<void()> tick;
};

class VirtualPeriodicTimer : public PeriodicTimer {
 public:
  explicit VirtualPeriodicTimer(std::shared_ptr<VirtualPeriodic> periodic)
      : _periodic(std::move(periodic)) {}
  ~VirtualPeriodicTimer() override { _periodic->alive = false; }

 private:
  std::shared_ptr<VirtualPeriodic> _periodic;
};

struct VirtualSleep {
  // Held weakly so that entries in the queue never keep their own clock alive.
  std::weak_ptr<VirtualClock> state;
  qint64 dueAt;
  bool ready;

  // A sleep of zero or less is ready at once, so the coroutine goes on without queueing anything.
  bool await_ready() const noexcept { return ready; }
  void await_suspend(std::coroutine_handle<> handle) {
    auto locked = state.lock();
    // With the clock already gone nothing would ever fire the entry, so the sleeper is resumed at
    // once instead of staying suspended.
    if (!locked) {
      handle.resume();
      return;
    }
    locked->schedule(dueAt, [handle] { handle.resume(); });
  }
  void await_resume() const noexcept {}
};

void schedulePeriodic(const std::shared_ptr<VirtualClock>& state,
                      std::shared_ptr<VirtualPeriodic> periodic, qint64 at) {
  // The queued callback holds only a weak reference, avoiding a cycle from the state through its
  // own queue back to itself.
  std::weak_ptr<VirtualClock> weak = state;
  state->schedule(at, [weak, periodic = std::move(periodic), at] {
    // A destroyed timer's entry stays queued; it fires and does nothing, and hasPending reports it
    // until then.
    if (!periodic->alive) return;
    periodic->tick();
    auto locked = weak.lock();
    // The next due time counts from this entry's due time, not from the clock, so ticks do not
    // drift: with step 250 queued at 250, advance(600) from 0 fires at 250 and 500 and leaves 750
    // queued.
    if (locked && periodic->alive) schedulePeriodic(locked, periodic, at + periodic->step);
  });
}

}  // namespace

struct VirtualTimeSource::State : VirtualClock {};

VirtualTimeSource::VirtualTimeSource(QDateTime start) : _state(std::make_shared<State>()) {
  _state->start = std::move(start);
}

VirtualTimeSource::~VirtualTimeSource() {
  if (g_current == this) g_current = nullptr;
}

QDateTime VirtualTimeSource::now() const { return _state->start.addMSecs(_state->elapsedMs); }

QCoro::Task<void> VirtualTimeSource::sleepFor(std::chrono::milliseconds duration) {
  const qint64 ms = duration.count();
  // A named awaiter: GCC 12 may destroy a temporary one twice across the suspension.
  VirtualSleep sleep{_state, _state->elapsedMs + ms, ms <= 0};
  co_await sleep;
}

std::unique_ptr<PeriodicTimer> VirtualTimeSource::every(std::chrono::milliseconds interval,
                                                        std::function<void()> tick) {
  auto periodic = std::make_shared<VirtualPeriodic>();
  // A zero interval would fire forever within one advance().
  periodic->step = interval.count() > 0 ? interval.count() : 1;
  periodic->tick = std::move(tick);
  schedulePeriodic(_state, periodic, _state->elapsedMs + periodic->step);
  return std::make_unique<VirtualPeriodicTimer>(periodic);
}

void VirtualTimeSource::advance(std::chrono::milliseconds by) {
  // The local copy keeps the queue alive even if a fired callback destroys this source.
  auto state = _state;
  // A negative advance counts as zero, so the clock never runs backwards.
  const qint64 target = state->elapsedMs + std::max<qint64>(0, by.count());
  processPostedEvents();
  while (!state->due.empty() && state->due.begin()->first <= target) {
    auto node = state->due.extract(state->due.begin());
    // The clock only moves forward; an entry due before the current time fires with the clock
    // unchanged.
    state->elapsedMs = std::max(state->elapsedMs, node.key());
    // The node is taken out before it fires, so entries the callback queues, such as a periodic
    // timer's next tick, are seen by this same loop when they fall due by the target.
    node.mapped().fire();
    processPostedEvents();
  }
  // The clock ends exactly at the target, whether or not anything was due there.
  state->elapsedMs = target;
  processPostedEvents();
}

bool VirtualTimeSource::hasPending() const { return !_state->due.empty(); }

void VirtualTimeSource::runOut(std::chrono::milliseconds horizon) {
  auto state = _state;
  const qint64 limit = state->elapsedMs + std::max<qint64>(0, horizon.count());
  processPostedEvents();
  while (!state->due.empty() && state->due.begin()->first <= limit) {
    // Each step advances exactly to the earliest due time; since periodic timers keep queueing,
    // the limit is what ends this loop for them.
    advance(std::chrono::milliseconds(state->due.begin()->first - state->elapsedMs));
  }
}

}  // namespace kivo
