#pragma once

// A value delivered once by a callback and awaited by one coroutine. The callback may run before
// the coroutine waits (a channel reply inside Send) or later; later deliveries are ignored.

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace kivo {

template <typename T>
class OneShot {
 public:
  bool finished() const { return _value.has_value(); }

  // Resumes the waiting coroutine inline: the caller must not touch objects that coroutine may
  // destroy once this returns.
  void finish(T value) {
    if (_value) return;
    _value = std::move(value);
    if (auto waiter = std::exchange(_waiter, {})) waiter.resume();
  }

  struct Awaiter {
    std::shared_ptr<OneShot> state;
    bool await_ready() const { return state->_value.has_value(); }
    void await_suspend(std::coroutine_handle<> waiter) { state->_waiter = waiter; }
    T await_resume() { return std::move(*state->_value); }
  };

 private:
  std::optional<T> _value;
  std::coroutine_handle<> _waiter;
};

template <typename T>
typename OneShot<T>::Awaiter awaitOneShot(std::shared_ptr<OneShot<T>> state) {
  return typename OneShot<T>::Awaiter{std::move(state)};
}

}  // namespace kivo
