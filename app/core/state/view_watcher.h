#pragma once

// The subscriptions of one view. It is a child of the view, so destroying the view (a widget and
// its children) releases them and lets auto-disposing providers drop their values.

#include "app/core/state/provider_container.h"

#include <QObject>

#include <functional>
#include <map>
#include <vector>

namespace kivo {

class ViewWatcher : public QObject {
 public:
  ViewWatcher(Container& container, QObject* view) : QObject(view), _container(container) {}

  Container& container() const { return _container; }

  // The current value; `onChange` runs after each later change. Watching the same provider again
  // keeps one subscription and replaces the callback.
  template <class P>
  typename P::Value watch(const P& provider, std::function<void()> onChange) {
    auto& slot = _watched[&provider];
    slot.onChange = std::move(onChange);
    if (!slot.subscription) {
      Slot* target = &slot;
      slot.subscription = std::make_unique<ProviderSubscription>(
          _container.listen(provider, [target](const typename P::Value&) {
            auto callback = target->onChange;
            if (callback) callback();
          }));
    }
    return _container.read(provider);
  }

  template <class P>
  void listen(const P& provider, std::function<void(const typename P::Value&)> onChange) {
    _listened.push_back(_container.listen(provider, std::move(onChange)));
  }

 private:
  struct Slot {
    std::function<void()> onChange;
    std::unique_ptr<ProviderSubscription> subscription;
  };

  Container& _container;
  std::map<const ProviderBase*, Slot> _watched;
  std::vector<ProviderSubscription> _listened;
};

}  // namespace kivo
