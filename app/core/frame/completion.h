#pragma once

// A one-shot result that one coroutine awaits: the navigator's pushed pages and the overlay
// host's overlays complete through it. complete() resumes the waiter at once, so callers call it
// from a queued call, never inside the click or notification that produced the result.

#include <QCoro/QCoroTask>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace kivo {

template <class T>
class Completion {
 public:
  Completion() : _state(std::make_shared<State>()) {}

  // Only the first call counts.
  void complete(T value) const {
    if (_state->done) return;
    _state->done = true;
    _state->value = std::move(value);
    if (auto waiter = std::exchange(_state->waiter, {})) waiter.resume();
  }
  bool isDone() const { return _state->done; }

  // The task a caller awaits; a task nobody awaits ends on completion all the same.
  QCoro::Task<T> wait() const { return waitOn(_state); }

 private:
  struct State {
    std::optional<T> value;
    bool done = false;
    std::coroutine_handle<> waiter;
  };
  struct Awaiter {
    std::shared_ptr<State> state;
    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter = handle; }
    T await_resume() { return std::move(*state->value); }
  };

  static QCoro::Task<T> waitOn(std::shared_ptr<State> state) {
    // A named awaiter: GCC 12 may destroy a temporary one twice across the suspension.
    Awaiter awaiter{std::move(state)};
    T result = co_await awaiter;
    co_return result;
  }

  std::shared_ptr<State> _state;
};

}  // namespace kivo
