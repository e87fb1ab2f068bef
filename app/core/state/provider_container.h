#pragma once

// The module's state container. Providers are global descriptions created once; a Container holds
// their values. Plain providers compute a value on first use, future providers run a coroutine and
// expose an AsyncValue, notifier providers own a Notifier whose build() gives the first state. A
// provider watched from another one is recomputed when its dependency changes. Auto-disposing
// providers drop their value as soon as nothing watches them any more.
//
// Failed futures retry with growing pauses on the time source (at most 10 in a row), loading with
// the last error meanwhile; a refresh and its retries keep the last value, and only a settled
// failure drops it. std::logic_error (a programming error) is never retried. A late result of a
// disposed or invalidated computation is dropped; a value disposed under a waiter of `future()`
// wakes it with ProviderException from the event loop.

#include "app/core/state/async_value.h"
#include "app/core/state/time_source.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <concepts>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kivo {

class Container;
class ElementBase;

// Misuse of the container or of a provider: a programming error, never retried.
class ProviderException : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class ProviderBase {
 public:
  ProviderBase(const char* name, bool autoDispose) : _name(name), _autoDispose(autoDispose) {}
  virtual ~ProviderBase() = default;
  ProviderBase(const ProviderBase&) = delete;
  ProviderBase& operator=(const ProviderBase&) = delete;

  const char* name() const { return _name; }
  bool autoDispose() const { return _autoDispose; }
  virtual std::shared_ptr<ElementBase> createElement() const = 0;

 private:
  const char* _name;
  bool _autoDispose;
};

// A replacement for one provider's computation, given when the container is created.
struct Override {
  const ProviderBase* provider;
  std::function<std::shared_ptr<ElementBase>()> create;
};

// The handle a computation uses to reach other providers. Copyable, so a coroutine can keep it
// across its waits; after its provider was disposed every use throws ProviderException.
class Ref {
 public:
  template <class P>
  typename P::Value watch(const P& provider) const;
  template <class P>
  typename P::Value read(const P& provider) const;
  template <class P>
  void invalidate(const P& provider) const;
  bool mounted() const;
  Container& container() const;

 private:
  friend class ElementBase;
  Ref(Container* container, std::weak_ptr<ElementBase> element)
      : _container(container), _element(std::move(element)) {}
  std::shared_ptr<ElementBase> lockElement() const;

  Container* _container = nullptr;
  std::weak_ptr<ElementBase> _element;
};

class ElementBase : public std::enable_shared_from_this<ElementBase> {
 public:
  virtual ~ElementBase() = default;
  const ProviderBase& provider() const { return *_provider; }

 protected:
  // Computes the value anew; true when watchers must be told.
  virtual bool build() = 0;
  // The failure of the last synchronous build, if any.
  virtual std::exception_ptr buildError() const { return nullptr; }
  virtual void onDispose() {}

  Ref makeRef() { return Ref(_container, weak_from_this()); }
  Container& container() const { return *_container; }
  bool disposed() const { return _disposed; }
  void rebuild();
  void notifyChanged();

 private:
  friend class Container;
  friend class Ref;
  friend class ProviderSubscription;

  bool hasWatchers() const { return !_listeners.empty() || !_dependents.empty(); }
  uint64_t addListener(std::function<void()> listener);

  Container* _container = nullptr;
  const ProviderBase* _provider = nullptr;
  std::set<ElementBase*> _dependencies;
  std::set<ElementBase*> _dependents;
  std::map<uint64_t, std::function<void()>> _listeners;
  // Coroutines waiting in Container::future() for the next change, by their listener's id.
  std::map<uint64_t, std::coroutine_handle<>> _waiters;
  uint64_t _nextListenerId = 1;
  bool _building = false;
  bool _disposed = false;
};

// Keeps a listener (and so the provider's value) until destroyed.
class ProviderSubscription {
 public:
  ProviderSubscription() = default;
  ProviderSubscription(std::weak_ptr<ElementBase> element, uint64_t id)
      : _element(std::move(element)), _id(id) {}
  ProviderSubscription(ProviderSubscription&& other) noexcept { *this = std::move(other); }
  ProviderSubscription& operator=(ProviderSubscription&& other) noexcept;
  ProviderSubscription(const ProviderSubscription&) = delete;
  ProviderSubscription& operator=(const ProviderSubscription&) = delete;
  ~ProviderSubscription() { close(); }

  void close();

 private:
  std::weak_ptr<ElementBase> _element;
  uint64_t _id = 0;
};

// ---- plain providers ----

template <class T>
class PlainElement : public ElementBase {
 public:
  explicit PlainElement(std::function<T(Ref)> compute) : _compute(std::move(compute)) {}
  const T& value() const {
    if (_error) std::rethrow_exception(_error);
    return *_value;
  }

 protected:
  bool build() override {
    try {
      T next = _compute(makeRef());
      _error = nullptr;
      if constexpr (std::equality_comparable<T>) {
        if (_value && *_value == next) return false;
      }
      _value.emplace(std::move(next));
    } catch (...) {
      _error = std::current_exception();
    }
    return true;
  }
  std::exception_ptr buildError() const override { return _error; }

 private:
  std::function<T(Ref)> _compute;
  std::optional<T> _value;
  std::exception_ptr _error;
};

template <class T>
class Provider : public ProviderBase {
 public:
  using Value = T;
  using Compute = std::function<T(Ref)>;

  Provider(const char* name, Compute compute)
      : ProviderBase(name, false), _compute(std::move(compute)) {}

  std::shared_ptr<ElementBase> createElement() const override {
    return std::make_shared<PlainElement<T>>(_compute);
  }
  Override overrideWithValue(T value) const {
    return overrideWith([value](Ref) { return value; });
  }
  Override overrideWith(Compute compute) const {
    return {this, [compute] { return std::make_shared<PlainElement<T>>(compute); }};
  }
  static const T& valueOf(ElementBase& element) {
    return static_cast<PlainElement<T>&>(element).value();
  }

 private:
  Compute _compute;
};

// ---- future providers ----

constexpr int kMaxRetries = 10;
// Delay before retry number `retry` (0-based): 200 ms doubling, at most 6400 ms.
std::chrono::milliseconds retryDelay(int retry);
// Failures that retrying cannot mend.
bool isProgrammingError(const std::exception_ptr& error);

template <class T>
class FutureElement : public ElementBase {
 public:
  explicit FutureElement(std::function<QCoro::Task<T>(Ref)> compute)
      : _compute(std::make_shared<const std::function<QCoro::Task<T>(Ref)>>(std::move(compute))) {}
  const AsyncValue<T>& value() const { return _state; }

 protected:
  bool build() override {
    _retries = 0;
    // A refresh keeps the last value on show; only a settled failure drops it.
    _state = _state.refreshing();
    start();
    return true;
  }
  void onDispose() override { ++_generation; }

 private:
  void start() {
    const uint64_t generation = ++_generation;
    run(std::static_pointer_cast<FutureElement>(shared_from_this()), generation);
  }

  void settle(uint64_t generation, AsyncValue<T> state) {
    if (disposed() || generation != _generation) return;
    _state = std::move(state);
    notifyChanged();
  }

  void fail(uint64_t generation, std::exception_ptr error) {
    if (disposed() || generation != _generation) return;
    if (_retries >= kMaxRetries || isProgrammingError(error)) {
      settle(generation, AsyncValue<T>::error(std::move(error)));
      return;
    }
    const auto delay = retryDelay(_retries++);
    settle(generation, _state.refreshing(std::move(error)));
    retryAfter(std::static_pointer_cast<FutureElement>(shared_from_this()), generation, delay);
  }

  static QCoro::Task<void> run(std::shared_ptr<FutureElement> self, uint64_t generation) {
    std::weak_ptr<FutureElement> weak = self;
    // A coroutine lambda keeps its captures in the closure, which must outlive the computation
    // even when the value is disposed meanwhile.
    auto compute = self->_compute;
    std::optional<QCoro::Task<T>> task;
    try {
      task.emplace((*compute)(self->makeRef()));
    } catch (...) {
      self->fail(generation, std::current_exception());
      co_return;
    }
    self.reset();  // the computation must not keep a disposed value alive
    try {
      T value = co_await *task;
      if (auto locked = weak.lock())
        locked->settle(generation, AsyncValue<T>::data(std::move(value)));
    } catch (...) {
      if (auto locked = weak.lock()) locked->fail(generation, std::current_exception());
    }
  }

  static QCoro::Task<void> retryAfter(std::shared_ptr<FutureElement> self, uint64_t generation,
                                      std::chrono::milliseconds delay) {
    std::weak_ptr<FutureElement> weak = self;
    self.reset();
    co_await TimeSource::current().sleepFor(delay);
    auto locked = weak.lock();
    if (!locked || locked->disposed() || generation != locked->_generation) co_return;
    locked->start();
  }

  std::shared_ptr<const std::function<QCoro::Task<T>(Ref)>> _compute;
  AsyncValue<T> _state = AsyncValue<T>::loading();
  uint64_t _generation = 0;
  int _retries = 0;
};

template <class T>
class FutureProvider : public ProviderBase {
 public:
  using Value = AsyncValue<T>;
  using Result = T;
  using Compute = std::function<QCoro::Task<T>(Ref)>;
  enum class Lifetime { autoDispose, keepAlive };

  FutureProvider(const char* name, Compute compute, Lifetime lifetime = Lifetime::autoDispose)
      : ProviderBase(name, lifetime == Lifetime::autoDispose), _compute(std::move(compute)) {}

  std::shared_ptr<ElementBase> createElement() const override {
    return std::make_shared<FutureElement<T>>(_compute);
  }
  Override overrideWith(Compute compute) const {
    return {this, [compute] { return std::make_shared<FutureElement<T>>(compute); }};
  }
  static const AsyncValue<T>& valueOf(ElementBase& element) {
    return static_cast<FutureElement<T>&>(element).value();
  }

 private:
  Compute _compute;
};

// ---- notifier providers ----

class NotifierBase {
 public:
  virtual ~NotifierBase() = default;

 protected:
  // The notifier's own handle on the container (valid from build() on).
  const Ref& ref() const { return *_ref; }

 private:
  template <class N>
  friend class NotifierElement;
  std::optional<Ref> _ref;
};

template <class S>
class Notifier : public NotifierBase {
 public:
  using State = S;

  virtual S build() = 0;
  const S& state() const {
    if (!_state) throw ProviderException("notifier state read before build");
    return *_state;
  }

 protected:
  // Watchers are told only when the state really changes.
  void setState(S next) {
    if constexpr (std::equality_comparable<S>) {
      if (_state && *_state == next) return;
    }
    _state.emplace(std::move(next));
    if (_notify) _notify();
  }

 private:
  template <class N>
  friend class NotifierElement;
  std::optional<S> _state;
  std::function<void()> _notify;
};

template <class N>
class NotifierElement : public ElementBase {
 public:
  explicit NotifierElement(std::function<std::unique_ptr<N>()> create) : _notifier(create()) {}
  N& notifier() { return *_notifier; }
  const typename N::State& value() const {
    if (_error) std::rethrow_exception(_error);
    return _notifier->state();
  }

 protected:
  bool build() override {
    _notifier->_ref.emplace(makeRef());
    _notifier->_notify = [this] { notifyChanged(); };
    try {
      auto next = _notifier->build();
      _error = nullptr;
      if constexpr (std::equality_comparable<typename N::State>) {
        if (_notifier->_state && *_notifier->_state == next) return false;
      }
      _notifier->_state.emplace(std::move(next));
      return true;
    } catch (...) {
      // A failed rebuild keeps the last state; only a failed first build is reported.
      if (!_notifier->_state) _error = std::current_exception();
      return false;
    }
  }
  std::exception_ptr buildError() const override { return _error; }
  void onDispose() override { _notifier->_notify = nullptr; }

 private:
  std::unique_ptr<N> _notifier;
  std::exception_ptr _error;
};

template <class N>
class NotifierProvider : public ProviderBase {
 public:
  using Value = typename N::State;
  using Create = std::function<std::unique_ptr<N>()>;

  explicit NotifierProvider(
      const char* name, Create create = [] { return std::make_unique<N>(); })
      : ProviderBase(name, false), _create(std::move(create)) {}

  std::shared_ptr<ElementBase> createElement() const override {
    return std::make_shared<NotifierElement<N>>(_create);
  }
  Override overrideWith(Create create) const {
    return {this, [create] { return std::make_shared<NotifierElement<N>>(create); }};
  }
  static const Value& valueOf(ElementBase& element) {
    return static_cast<NotifierElement<N>&>(element).value();
  }
  static N& notifierOf(ElementBase& element) {
    return static_cast<NotifierElement<N>&>(element).notifier();
  }

 private:
  Create _create;
};

// ---- the container ----

class Container {
 public:
  explicit Container(std::vector<Override> overrides = {});
  ~Container();
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;

  template <class P>
  typename P::Value read(const P& provider) {
    auto element = elementFor(provider);
    scheduleDisposeCheck(*element);
    return P::valueOf(*element);
  }

  template <class N>
  N& notifier(const NotifierProvider<N>& provider) {
    return NotifierProvider<N>::notifierOf(*elementFor(provider));
  }

  // Calls `onChange` with the new value each time it changes, until the subscription goes.
  template <class P>
  ProviderSubscription listen(const P& provider,
                              std::function<void(const typename P::Value&)> onChange,
                              bool fireImmediately = false) {
    auto element = elementFor(provider);
    std::weak_ptr<ElementBase> weak = element;
    const uint64_t id = element->addListener([weak, onChange] {
      if (auto locked = weak.lock()) onChange(P::valueOf(*locked));
    });
    ProviderSubscription subscription(element, id);
    if (fireImmediately) onChange(P::valueOf(*element));
    return subscription;
  }

  // Recomputes at once when something watches the provider; otherwise drops its value.
  void invalidate(const ProviderBase& provider);

  // Waits for the provider's data (through pending retries) or throws its final error.
  template <class T>
  QCoro::Task<T> future(const FutureProvider<T>& provider) {
    auto keep = listen(provider, [](const AsyncValue<T>&) {});
    auto element = elementFor(provider);
    while (FutureProvider<T>::valueOf(*element).isLoading()) {
      // A named awaiter: GCC 12 may destroy a temporary one twice across the suspension.
      NextChange next{element};
      co_await next;
      if (element->_disposed) {
        throw ProviderException(std::string("provider disposed while awaited: ") + provider.name());
      }
    }
    const AsyncValue<T> state = FutureProvider<T>::valueOf(*element);
    element.reset();
    state.rethrowError();
    co_return state.value();
  }

  // Whether the container currently holds a value for the provider.
  bool holds(const ProviderBase& provider) const { return _elements.count(&provider) != 0; }

 private:
  friend class Ref;
  friend class ElementBase;
  friend class ProviderSubscription;

  struct NextChange {
    std::shared_ptr<ElementBase> element;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume() const noexcept {}
  };

  std::shared_ptr<ElementBase> elementFor(const ProviderBase& provider);
  void maybeDispose(ElementBase& element);
  void dispose(ElementBase& element);
  static void wakeWaiters(ElementBase& element);
  void scheduleDisposeCheck(ElementBase& element);

  std::unordered_map<const ProviderBase*, std::shared_ptr<ElementBase>> _elements;
  std::unordered_map<const ProviderBase*, Override> _overrides;
  QObject _context;
};

template <class P>
typename P::Value Ref::watch(const P& provider) const {
  auto self = lockElement();
  auto dependency = _container->elementFor(provider);
  self->_dependencies.insert(dependency.get());
  dependency->_dependents.insert(self.get());
  return P::valueOf(*dependency);
}

template <class P>
typename P::Value Ref::read(const P& provider) const {
  lockElement();
  return _container->read(provider);
}

template <class P>
void Ref::invalidate(const P& provider) const {
  lockElement();
  _container->invalidate(provider);
}

}  // namespace kivo
