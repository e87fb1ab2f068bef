#pragma once

// Push wiring: the handlers that react to a push message, and keeping the backend's push
// registration in line with the notification setting. Nothing here reports an error.

#include "app/core/push/push_kit.h"
#include "app/core/state/preferences_store.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace kivo {

class ApiService;

class PushService {
 public:
  PushService(std::shared_ptr<ApiService> api, std::shared_ptr<PreferencesStore> prefs,
              std::shared_ptr<PushKit> kit = PushKit::platformDefault());

  // Effective once.
  void attachMessageHandlers(std::function<void()> onForegroundMessage,
                             std::function<void()> openNews, std::function<void()> openSupport,
                             std::function<void()> offerUpdate);
  // Never fails. With notifications on it waits for the kit to ready its messaging, which may
  // take long.
  QCoro::Task<void> syncRegistration(bool notificationsEnabled);

  // Effective once; throws when the kit has no app.
  void _wireListeners();
  QCoro::Task<void> _unregister();

  bool listenersWired() const { return _listenersWired; }
  bool handlersAttached() const { return _handlersAttached; }

 private:
  std::shared_ptr<ApiService> _api;
  std::shared_ptr<PreferencesStore> _prefs;
  std::shared_ptr<PushKit> _kit;
  bool _listenersWired = false;
  bool _handlersAttached = false;
};

}  // namespace kivo
