/*
 * Implements the container's runtime: an element is made on its first lookup (from an override
 * when one was given), linked to the elements it watches, rebuilt when one of them changes, and
 * disposed when it auto-disposes and nothing watches it. A change first rebuilds dependents, then
 * runs listeners. Disposal cascades to dependencies left unwatched and wakes future() waiters
 * through the event loop. Free helpers give the retry pause and pick out errors that retrying
 * cannot mend.
 */
#include "app/core/state/provider_container.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace kivo {

// Null gives an empty string; a thrown object that is not a std::exception gives "unknown error".
std::string exceptionMessage(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// Doubles from 200 ms once per retry up to the cap: retry 0 gives 200, retry 3 gives 1600, retry 5
// and later give 6400. The loop stops at the cap, so a large retry cannot overflow.
std::chrono::milliseconds retryDelay(int retry) {
  constexpr int64_t kFirst = 200;
  constexpr int64_t kLongest = 6400;
  int64_t delay = kFirst;
  for (int i = 0; i < retry && delay < kLongest; ++i) delay *= 2;
  return std::chrono::milliseconds(std::min(delay, kLongest));
}

// ProviderException derives from std::logic_error, so container misuse also counts as a
// programming error.
bool isProgrammingError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::logic_error&) {
    return true;
  } catch (...) {
    return false;
  }
}

// ---- Ref ----

std::shared_ptr<ElementBase> Ref::lockElement() const {
  auto element = _element.lock();
  // A disposed element can still be owned elsewhere, so the flag is checked as well as expiry.
  if (!element || element->_disposed) {
    throw ProviderException("provider used after it was disposed");
  }
  return element;
}

bool Ref::mounted() const {
  auto element = _element.lock();
  return element && !element->_disposed;
}

Container& Ref::container() const {
  // Called only for its check, which throws once the element is disposed.
  lockElement();
  return *_container;
}

// ---- ElementBase ----

uint64_t ElementBase::addListener(std::function<void()> listener) {
  const uint64_t id = _nextListenerId++;
  _listeners.emplace(id, std::move(listener));
  return id;
}

void ElementBase::rebuild() {
  // Keeps this element alive until rebuild returns, even if a disposal during it drops the
  // container's pointer.
  auto self = shared_from_this();
  // Dependencies still watched by the new computation must not be disposed in between, so the
  // old ones are released only after it.
  auto previous = std::move(_dependencies);
  _dependencies.clear();
  _building = true;
  // build() refills _dependencies through Ref::watch; _building makes notifyChanged a no-op
  // meanwhile.
  const bool changed = build();
  _building = false;
  // Example: A and B watched before, only B now; A loses this dependent and may be disposed.
  for (ElementBase* dependency : previous) {
    if (_dependencies.count(dependency) != 0) continue;
    dependency->_dependents.erase(this);
    _container->maybeDispose(*dependency);
  }
  if (changed) notifyChanged();
}

void ElementBase::notifyChanged() {
  if (_building || _disposed) return;
  auto self = shared_from_this();
  // Copied because a rebuild can change the set; each entry is rechecked before use.
  const std::vector<ElementBase*> dependents(_dependents.begin(), _dependents.end());
  for (ElementBase* dependent : dependents) {
    // A dependent's rebuild can dispose this element.
    if (_disposed) return;
    if (_dependents.count(dependent) == 0 || dependent->_disposed) continue;
    dependent->rebuild();
  }
  std::vector<uint64_t> ids;
  ids.reserve(_listeners.size());
  // Listener ids are taken first, so listeners added during the loop wait for the next change and
  // removed ones are skipped.
  for (const auto& [id, listener] : _listeners) ids.push_back(id);
  for (uint64_t id : ids) {
    if (_disposed) return;
    auto it = _listeners.find(id);
    if (it == _listeners.end()) continue;
    auto listener = it->second;  // the listener may remove itself while it runs
    listener();
  }
}

// ---- ProviderSubscription ----

ProviderSubscription& ProviderSubscription::operator=(ProviderSubscription&& other) noexcept {
  if (this != &other) {
    close();
    _element = std::move(other._element);
    _id = other._id;
    other._element.reset();
    other._id = 0;
  }
  return *this;
}

void ProviderSubscription::close() {
  auto element = _element.lock();
  _element.reset();
  if (!element || element->_disposed) return;
  element->_listeners.erase(_id);
  // Removing the last listener may dispose an auto-disposing value.
  element->_container->maybeDispose(*element);
}

// ---- Container ----

Container::Container(std::vector<Override> overrides) {
  for (auto& item : overrides) _overrides[item.provider] = std::move(item);
}

Container::~Container() {
  for (auto& [provider, element] : _elements) {
    element->_disposed = true;
    element->onDispose();
    wakeWaiters(*element);
  }
  // Elements point at each other; clear the links before they go.
  for (auto& [provider, element] : _elements) {
    element->_dependencies.clear();
    element->_dependents.clear();
    element->_listeners.clear();
  }
  _elements.clear();
}

std::shared_ptr<ElementBase> Container::elementFor(const ProviderBase& provider) {
  // An existing element is returned without building again.
  if (auto it = _elements.find(&provider); it != _elements.end()) return it->second;
  auto overridden = _overrides.find(&provider);
  auto element =
      overridden != _overrides.end() ? overridden->second.create() : provider.createElement();
  element->_container = this;
  element->_provider = &provider;
  _elements[&provider] = element;
  element->_building = true;
  element->build();
  element->_building = false;
  // A failed first build leaves nothing in the container: the element is disposed and the error
  // reaches the caller.
  if (auto error = element->buildError()) {
    dispose(*element);
    std::rethrow_exception(error);
  }
  return element;
}

void Container::invalidate(const ProviderBase& provider) {
  auto it = _elements.find(&provider);
  if (it == _elements.end()) return;
  auto element = it->second;
  // A watched value must stay available, so it recomputes; an unwatched one is simply dropped and
  // built anew on the next lookup.
  if (element->hasWatchers()) {
    element->rebuild();
  } else {
    dispose(*element);
  }
}

void Container::maybeDispose(ElementBase& element) {
  if (element._disposed || !element._provider->autoDispose() || element.hasWatchers()) return;
  dispose(element);
}

void Container::dispose(ElementBase& element) {
  // The element outlives its erase from _elements while disposal finishes.
  auto keep = element.shared_from_this();
  _elements.erase(element._provider);
  element._disposed = true;
  element.onDispose();
  wakeWaiters(element);
  element._listeners.clear();
  auto dependencies = std::move(element._dependencies);
  element._dependencies.clear();
  for (ElementBase* dependency : dependencies) {
    dependency->_dependents.erase(&element);
    maybeDispose(*dependency);
  }
}

void Container::scheduleDisposeCheck(ElementBase& element) {
  // A read without watchers keeps an auto-disposing value only until the event loop turns.
  if (!element._provider->autoDispose() || element.hasWatchers()) return;
  if (QCoreApplication::instance() == nullptr) return;
  const ProviderBase* provider = element._provider;
  // The provider is looked up again because the element may be gone or replaced when the timer
  // fires; _context ends the timer with the container.
  QTimer::singleShot(0, &_context, [this, provider] {
    if (auto it = _elements.find(provider); it != _elements.end()) maybeDispose(*it->second);
  });
}

void Container::NextChange::await_suspend(std::coroutine_handle<> handle) {
  // Shared so the listener, made before its id exists, can remove its own entries.
  auto id = std::make_shared<uint64_t>(0);
  std::weak_ptr<ElementBase> weak = element;
  *id = element->addListener([weak, id, handle] {
    if (auto locked = weak.lock()) {
      locked->_listeners.erase(*id);
      locked->_waiters.erase(*id);
    }
    handle.resume();
  });
  element->_waiters.emplace(*id, handle);
  // The awaiter holds no ownership while the coroutine is suspended.
  element.reset();
}

void Container::wakeWaiters(ElementBase& element) {
  // A value that goes away under a waiter wakes it from the event loop, where it finds the value
  // disposed: nothing resumes inside the disposal, and nothing waits for ever.
  auto waiters = std::move(element._waiters);
  element._waiters.clear();
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  for (const auto& [id, handle] : waiters) {
    QMetaObject::invokeMethod(
        app, [handle] { handle.resume(); }, Qt::QueuedConnection);
  }
}

}  // namespace kivo
