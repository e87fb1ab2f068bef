#pragma once

// The state of an asynchronous provider: loading, data or error. While a retry is pending the
// value is loading and still carries the last error; while a refresh runs it is loading and still
// carries the last value, so views keep what they show until the new answer lands.

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace kivo {

// The text of an exception as its own what() gives it.
std::string exceptionMessage(const std::exception_ptr& error);

template <class T>
class AsyncValue {
 public:
  static AsyncValue loading(std::exception_ptr lastError = nullptr) {
    AsyncValue v;
    v._loading = true;
    v._error = std::move(lastError);
    return v;
  }
  // Loading again, keeping this state's value (if any) next to the last error.
  AsyncValue refreshing(std::exception_ptr lastError = nullptr) const {
    AsyncValue v = loading(std::move(lastError));
    v._value = _value;
    return v;
  }
  static AsyncValue data(T value) {
    AsyncValue v;
    v._value.emplace(std::move(value));
    return v;
  }
  static AsyncValue error(std::exception_ptr error) {
    AsyncValue v;
    v._error = std::move(error);
    return v;
  }

  // Also true while a refresh runs over a value.
  bool isLoading() const { return _loading; }
  bool isRefreshing() const { return _loading && _value.has_value(); }
  bool hasValue() const { return _value.has_value(); }
  // Also true while loading with the last error of a pending retry.
  bool hasError() const { return _error != nullptr; }

  const T& value() const {
    if (!_value) throw std::logic_error("AsyncValue has no value");
    return *_value;
  }
  const T* valueOrNull() const { return _value ? &*_value : nullptr; }
  const std::exception_ptr& error() const { return _error; }
  std::string errorMessage() const { return _error ? exceptionMessage(_error) : std::string(); }

  // Whether the error is an `E` (or derives from it). Screens that need the object itself catch
  // it from rethrowError().
  template <class E>
  bool errorIs() const {
    if (!_error) return false;
    try {
      std::rethrow_exception(_error);
    } catch (const E&) {
      return true;
    } catch (...) {
      return false;
    }
  }
  void rethrowError() const {
    if (_error) std::rethrow_exception(_error);
  }

  // Loading first (also with a pending retry's error or a refresh's last value), then data, then
  // error.
  template <class OnData, class OnError, class OnLoading>
  auto when(OnData&& onData, OnError&& onError, OnLoading&& onLoading) const {
    if (_loading) return onLoading();
    if (_value) return onData(*_value);
    return onError(_error);
  }

 private:
  AsyncValue() = default;

  bool _loading = false;
  std::optional<T> _value;
  std::exception_ptr _error;
};

}  // namespace kivo
