// The VPN home screen in each state, the server sheet and every dialog of the connect flow,
// against the gallery's dev backend with a scripted host on the tunnel channel.

#include <QKeyEvent>
#include <QLabel>

#include "app/core/frame/message_bar.h"
#include "app/core/frame/overlay_host.h"
#include "app/core/http/http_client.h"
#include "app/core/state/settings_catalogue.h"
#include "app/core/state/time_source.h"
#include "app/features/vpn/vpn_home_screen.h"
#include "tools/dev_backend/dev_backend.h"
#include "tools/gallery/signed_in_scenes.h"

namespace {

using kivo::gallery::Scene;
using kivo::gallery::ScriptedHost;
using namespace std::chrono_literals;

KIVO_GALLERY_BACKEND([] {
  static auto* backend = new kivo::devbackend::DevBackend();
  return QString::fromStdString(backend->baseUrl());
});

// The dev backend's control route for connectivity failures (any backend the gallery uses).
void controlConnectivity(Scene& scene, const QString& method, std::optional<int64_t> server) {
  kivo::http::ClientOptions options;
  options.baseUrl = scene.backendUrl();
  options.defaultHeaders = {{kivo::devbackend::kControlHeader, "1"}};
  kivo::http::HttpClient client(std::move(options));
  if (method == "DELETE") {
    QCoro::waitFor(client.del(QStringLiteral("/dev/connectivity")));
  } else {
    nlohmann::ordered_json body = {{"server_id", *server}, {"status", 503}};
    QCoro::waitFor(client.post(QStringLiteral("/dev/connectivity"), body));
  }
}

// The backend's servers with other loads, for the busy-server offer.
class QuietAlternative final : public kivo::ApiService {
 public:
  using ApiService::ApiService;
  QCoro::Task<std::vector<kivo::AwgServer>> awgServers() override {
    std::vector<kivo::AwgServer> servers = co_await ApiService::awgServers();
    for (auto& server : servers) {
      if (server.id == 1) server.online = 51;
      if (server.id == 2) {
        server.online = 12;
        server.level = "ok";
      }
    }
    co_return servers;
  }
};

// The dev backend, with every tunnel configuration answered 5 s late on the scene's clock.
class SlowConfig final : public kivo::ApiService {
 public:
  using ApiService::ApiService;
  QCoro::Task<kivo::AwgConfig> awgConfig(std::optional<int64_t> serverId) override {
    co_await kivo::TimeSource::current().sleepFor(5s);
    kivo::AwgConfig config = co_await ApiService::awgConfig(serverId);
    co_return config;
  }
};

// The dev backend's servers, the second with a name far longer than a row.
class LongServerName final : public kivo::ApiService {
 public:
  using ApiService::ApiService;
  QCoro::Task<std::vector<kivo::AwgServer>> awgServers() override {
    std::vector<kivo::AwgServer> servers = co_await ApiService::awgServers();
    if (servers.size() > 1) servers[1].name = "Франкфурт-на-Майне, дата-центр Ганновер-Восток №2";
    co_return servers;
  }
};

// The home screen of `login` at the bottom of the frame, once its servers are there.
kivo::VpnHomeScreen* home(Scene& scene, const std::string& login, ScriptedHost** hostOut = nullptr,
                          std::vector<kivo::Override> extra = {}) {
  auto* host = scene.keep(std::make_unique<ScriptedHost>());
  if (hostOut) *hostOut = host;
  if (!kivo::gallery::signedInFrame(scene, login, host, std::move(extra))) return nullptr;
  auto& frame = scene.frame();
  // Screens keep a reference to their context; it outlives them.
  auto* context = scene.outlive(std::make_unique<kivo::AppContext>(frame.context()));
  auto* screen = new kivo::VpnHomeScreen(*context, [] {});
  frame.navigator().setRoot(screen);
  scene.waitUntil([&] { return !screen->servers().empty(); });
  scene.settle(200ms);
  return screen;
}

void tapPower(Scene& scene) {
  scene.frame().pressButton("powerButton");
  scene.settle(100ms);
}

bool waitForDialog(Scene& scene) {
  return scene.waitUntil([&] { return scene.frame().overlays().top() != nullptr; });
}

KIVO_GALLERY_SCENE("vpn_home_disconnected", [](Scene& scene) { home(scene, "active"); });

KIVO_GALLERY_SCENE("vpn_home_connecting", [](Scene& scene) {
  ScriptedHost* host = nullptr;
  if (!home(scene, "active", &host)) return;
  host->status = "connecting";
  scene.advance(2s);
  scene.settle(100ms);
});

KIVO_GALLERY_SCENE("vpn_home_connected", [](Scene& scene) {
  ScriptedHost* host = nullptr;
  auto* screen = home(scene, "active", &host);
  if (!screen) return;
  tapPower(scene);
  scene.waitUntil([&] { return screen->status() == "connected" && !screen->isVerifying(); }, 10s);
  scene.advance(3723s);  // an hour and a bit of connection time
  scene.settle(100ms);
});

KIVO_GALLERY_SCENE("vpn_home_failed", [](Scene& scene) {
  ScriptedHost* host = nullptr;
  if (!home(scene, "active", &host)) return;
  host->connectError = std::make_pair(std::string("StartService failed (1053)"),
                                      std::string("tunnel connect failed"));
  tapPower(scene);
  scene.waitUntil([&] { return !scene.frame().navigator().messages().text().isEmpty(); });
});

KIVO_GALLERY_SCENE("vpn_home_no_data", [](Scene& scene) {
  ScriptedHost* host = nullptr;
  auto* screen = home(scene, "active", &host);
  if (!screen) return;
  // The data check runs into the dev backend's connectivity fault for every server.
  for (int64_t id = 1; id <= 4; ++id) controlConnectivity(scene, "POST", id);
  tapPower(scene);
  for (int i = 0; i < 120 && !(screen->hasNoData() && !screen->isVerifying()); ++i) {
    scene.advance(500ms);
    scene.settle(20ms);
  }
  controlConnectivity(scene, "DELETE", std::nullopt);
});

KIVO_GALLERY_SCENE("vpn_home_trial_ending", [](Scene& scene) {
  kivo::Subscription sub;
  sub.status = "active";
  sub.tariffId = "trial";
  sub.expire = QDateTime(QDate(2026, 3, 14), QTime(12, 0)).addSecs(5 * 3600);
  sub.daysLeft = 1;
  sub.usedTraffic = 734'003'200;
  home(scene, "trial", nullptr,
       {kivo::subscriptionProvider.overrideWith(
           [sub](kivo::Ref) -> QCoro::Task<kivo::Subscription> { co_return sub; })});
});

KIVO_GALLERY_SCENE("vpn_server_sheet", [](Scene& scene) {
  if (!home(scene, "active")) return;
  auto* card = scene.frame().find<QWidget>("serverCard");
  if (!card) return;
  QMetaObject::invokeMethod(card, "tapped");
  waitForDialog(scene);
  scene.settle(300ms);
});

KIVO_GALLERY_SCENE("vpn_server_sheet_long_name", [](Scene& scene) {
  if (!home(scene, "active", nullptr, {kivo::apiServiceProvider.overrideWith([](kivo::Ref ref) {
              return std::shared_ptr<kivo::ApiService>(std::make_shared<LongServerName>(
                  ref.watch(kivo::endpointDiscoveryProvider), ref.watch(kivo::tokenStoreProvider)));
            })}))
    return;
  auto* card = scene.frame().find<QWidget>("serverCard");
  if (!card) return;
  QMetaObject::invokeMethod(card, "tapped");
  waitForDialog(scene);
  scene.settle(300ms);
});

// A server picked while the first connect waits for its configuration: the screen still
// connects, now to the picked server. Returns the screen, or nullptr when the scene cannot run.
kivo::VpnHomeScreen* pickWhileConnecting(Scene& scene) {
  auto* screen =
      home(scene, "active", nullptr, {kivo::apiServiceProvider.overrideWith([](kivo::Ref ref) {
             return std::shared_ptr<kivo::ApiService>(std::make_shared<SlowConfig>(
                 ref.watch(kivo::endpointDiscoveryProvider), ref.watch(kivo::tokenStoreProvider)));
           })});
  if (!screen) return nullptr;
  tapPower(scene);
  auto* card = scene.frame().find<QWidget>("serverCard");
  if (!card) return nullptr;
  QMetaObject::invokeMethod(card, "tapped");
  if (!waitForDialog(scene)) return nullptr;
  scene.settle(300ms);
  auto* row = scene.frame().find<QWidget>("serverRow_2");
  if (!row) return nullptr;
  QMetaObject::invokeMethod(row, "tapped");
  scene.waitUntil([&] { return scene.frame().overlays().top() == nullptr; });
  scene.settle(300ms);
  return screen;
}

KIVO_GALLERY_SCENE("vpn_home_pick_while_connecting",
                   [](Scene& scene) { pickWhileConnecting(scene); });

// The same, once both configurations are in: connected to the picked server.
KIVO_GALLERY_SCENE("vpn_home_pick_while_connecting_done", [](Scene& scene) {
  auto* screen = pickWhileConnecting(scene);
  if (!screen) return;
  for (int i = 0;
       i < 40 && !(screen->status() == "connected" && !screen->isBusy() && !screen->isVerifying());
       ++i) {
    scene.advance(500ms);
    scene.settle(20ms);
  }
  scene.settle(100ms);
});

// Tab pressed until the server card holds the focus: the keyboard's ring on it.
KIVO_GALLERY_SCENE("vpn_home_focus_keyboard", [](Scene& scene) {
  if (!home(scene, "active")) return;
  QWidget& window = scene.frame().window();
  auto* card = scene.frame().find<QWidget>("serverCard");
  for (int i = 0; i < 10 && card && window.focusWidget() != card; ++i) {
    QWidget* target = window.focusWidget() ? window.focusWidget() : &window;
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &up);
    scene.settle(20ms);
  }
  scene.settle(100ms);
});

// The same card after a click opened its sheet and a click on a row closed it: it has the focus
// back, and no ring.
KIVO_GALLERY_SCENE("vpn_home_focus_after_clicks", [](Scene& scene) {
  if (!home(scene, "active")) return;
  auto& frame = scene.frame();
  frame.clickWidget(frame.find<QWidget>("serverCard"));
  if (!waitForDialog(scene)) return;
  scene.settle(300ms);
  frame.clickWidget(frame.find<QWidget>("serverRow_2"));
  scene.waitUntil([&] { return frame.overlays().top() == nullptr; });
  scene.settle(300ms);
});

KIVO_GALLERY_SCENE("vpn_dialog_priming", [](Scene& scene) {
  if (!home(scene, "active")) return;
  auto prefs = scene.frame().container().read(kivo::sharedPrefsProvider);
  QCoro::waitFor(kivo::removeSetting(*prefs, kivo::settings::vpnPrimed));
  tapPower(scene);
  waitForDialog(scene);
});

KIVO_GALLERY_SCENE("vpn_dialog_busy_server", [](Scene& scene) {
  // Every server of the dev backend has more than 50 online; a quieter one is scripted here.
  if (!home(scene, "active", nullptr, {kivo::apiServiceProvider.overrideWith([](kivo::Ref ref) {
              return std::shared_ptr<kivo::ApiService>(std::make_shared<QuietAlternative>(
                  ref.watch(kivo::endpointDiscoveryProvider), ref.watch(kivo::tokenStoreProvider)));
            })}))
    return;
  tapPower(scene);
  waitForDialog(scene);
});

KIVO_GALLERY_SCENE("vpn_dialog_free_day", [](Scene& scene) {
  if (!home(scene, "expired")) return;
  tapPower(scene);
  waitForDialog(scene);
  scene.settle(100ms);
});

KIVO_GALLERY_SCENE("vpn_dialog_subscription", [](Scene& scene) {
  if (!home(scene, "nosub")) return;
  tapPower(scene);
  waitForDialog(scene);
  scene.settle(100ms);
});

KIVO_GALLERY_SCENE("vpn_dialog_device_limit", [](Scene& scene) {
  if (!home(scene, "limit")) return;
  tapPower(scene);
  waitForDialog(scene);
  scene.settle(100ms);
});

KIVO_GALLERY_SCENE("vpn_dialog_approval", [](Scene& scene) {
  ScriptedHost* host = nullptr;
  if (!home(scene, "active", &host)) return;
  host->connectError = std::make_pair(std::string("approval_required"), std::string());
  tapPower(scene);
  waitForDialog(scene);
});

}  // namespace
