#include "app/core/push/push_service.h"

#include "app/core/api/api_service.h"
#include "app/core/state/settings_catalogue.h"

namespace kivo {
namespace {


}  // namespace

PushService::PushService(std::shared_ptr<ApiService> api, std::shared_ptr<PreferencesStore> prefs,
                         std::shared_ptr<PushKit> kit)
    : _api(std::move(api)), _prefs(std::move(prefs)), _kit(std::move(kit)) {}

void PushService::attachMessageHandlers(std::function<void()> onForegroundMessage,
                                        std::function<void()> openNews,
                                        std::function<void()> openSupport,
                                        std::function<void()> offerUpdate) {
  if (_handlersAttached) return;
  _handlersAttached = true;
  try {
    _kit->listenForeground([onForegroundMessage](const PushMessage&) {
      if (onForegroundMessage) onForegroundMessage();
    });
    _kit->listenOpenedApp([openNews, openSupport, offerUpdate](const PushMessage& message) {
      auto type = message.data.find("type");
      const std::string kind = type == message.data.end() ? std::string() : type->second;
      const auto& target = kind == "support"  ? openSupport
                           : kind == "update" ? offerUpdate
                                              : openNews;
      if (target) target();
    });
    _kit->messaging();
  } catch (...) {
    // Without push options the kit has no app; the handlers simply never fire.
  }
}

QCoro::Task<void> PushService::syncRegistration(bool notificationsEnabled) {
  try {
    _wireListeners();
    if (notificationsEnabled) {
      // The kit is held here: the service may be replaced while the platform takes its time.
      std::shared_ptr<PushKit> kit = _kit;
      co_await kit->prepareMessaging();
    } else {
      co_await _unregister();
    }
  } catch (...) {
    // Push is best effort: a kit without an app or a failing backend changes nothing visible.
  }
}

void PushService::_wireListeners() {
  if (_listenersWired) return;
  _listenersWired = true;
  _kit->messaging();
}

QCoro::Task<void> PushService::_unregister() {
  const auto token = readSetting(*_prefs, settings::pushToken);
  if (!token) co_return;
  try {
    co_await _api->unregisterPush(*token);
  } catch (...) {
    // The stored token is withdrawn locally even when the backend cannot be told.
  }
  co_await removeSetting(*_prefs, settings::pushToken);
}

}  // namespace kivo
