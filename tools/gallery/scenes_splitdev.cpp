// Scenes of the split-tunnel settings, the devices page and the diagnostics report, against the
// dev backend the gallery starts (signed in as one of its sample accounts). Waits that must stay
// on screen are held by a backend call that never answers.

#include <QLineEdit>
#include <QPointer>

#include <memory>
#include <string>

#include "app/core/api/api_exception.h"
#include "app/core/api/api_service.h"
#include "app/core/diagnostics/log_store.h"
#include "app/core/providers.h"
#include "app/core/state/time_source.h"
#include "app/core/widgets/app_text_field.h"
#include "app/core/widgets/gradient_scaffold.h"
#include "app/core/frame/navigator.h"
#include "app/features/devices/devices_screen.h"
#include "app/features/settings/split_tunnel_screen.h"
#include "app/features/support/diagnostics_report_screen.h"
#include "tools/gallery/gallery.h"

namespace {

using kivo::gallery::Scene;
using kivo::test::ScreenFrame;

// The id this installation reports in kLimit; the remove-current scene presses the row button
// named "removeDevice:" followed by this id.
constexpr const char* kLaptop = "a1b2c3d4e5f60718293a4b5c6d7e8f90";
// A second device id, different from the installation's own, used by the scenes that remove some
// other device.
constexpr const char* kPhone = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

// The backend the scenes talk to, with calls that wait for ever (busy states) or fail.
class HeldApi : public kivo::ApiService {
 public:
  // hold makes device removal and support messages wait while the device list still loads from the
  // backend; holdLoads also makes the list wait; refuse makes a support message fail at once.
  // awgRemoveDevice waits in all three modes.
  enum class Mode { hold, holdLoads, refuse };
  // Discovery and tokens go to the base class, so every call not overridden here (login among
  // them) still reaches the gallery's backend.
  HeldApi(std::shared_ptr<kivo::EndpointDiscovery> discovery,
          std::shared_ptr<kivo::TokenStore> tokens, Mode mode)
      : ApiService(std::move(discovery), std::move(tokens)), _mode(mode) {}

  // Only holdLoads stops the list load; with hold or refuse the base class answers, so the devices
  // page fills normally and only the later removal or send is held.
  QCoro::Task<kivo::AwgDeviceList> awgDevices() override {
    if (_mode != Mode::holdLoads) co_return co_await ApiService::awgDevices();
    co_await never();
    co_return kivo::AwgDeviceList{};
  }
  // Removal never finishes within a scene whatever the mode, so a confirmed remove stays in its
  // busy state.
  QCoro::Task<void> awgRemoveDevice(std::string) override { co_await never(); }
  QCoro::Task<kivo::SupportMessage> sendSupportMessage(std::string, std::optional<int64_t>,
                                                       std::optional<int64_t>) override {
    // The throw sits in a coroutine body, so the failure reaches whoever awaits the task at once,
    // without waiting on the scene's clock as never() does.
    if (_mode == Mode::refuse) throw kivo::ApiException("Поддержка временно недоступна");
    co_await never();
    co_return kivo::SupportMessage{};
  }

 private:
  // Answers only long after the picture is taken: the scene's clock never gets there before its
  // frame runs it out.
  QCoro::Task<void> never() {
    // Sleeps on TimeSource::current() rather than the wall clock, so the wait only ends if the
    // scene's clock is moved five minutes on; if it is, the call ends in an ApiException instead
    // of a value.
    co_await kivo::TimeSource::current().sleepFor(std::chrono::minutes(5));
    throw kivo::ApiException("Сервер недоступен");
  }
  // Set once at construction; the three overrides read it on each call.
  Mode _mode;
};

// How frameFor builds a scene's frame. An empty login leaves it signed out; an empty deviceId
// writes no device id; an empty held keeps the profile's own ApiService.
struct FrameOptions {
  std::string login;  // empty: signed out
  std::string password;
  std::string deviceId;  // this installation's id, when given
  // Passed to profileFor, so saving preferences fails; the save-failed scene uses it.
  bool unwritablePrefs = false;
  std::optional<HeldApi::Mode> held;
};

// A frame whose preferences and token live in a folder of the scene, never in the user's own.
ScreenFrame& frameFor(Scene& scene, const FrameOptions& options) {
  // The profile supplies the prefs, the token store, endpoint discovery and the base overrides
  // that the lines below use and extend.
  auto& profile = kivo::gallery::profileFor(scene, {}, options.unwritablePrefs);
  auto prefs = profile.prefs;
  auto tokens = profile.tokens;
  std::vector<kivo::Override> overrides = profile.overrides();
  // The HeldApi is added after the profile's overrides and shares the profile's discovery and
  // token store, so the login below and every screen read this one instance from the container.
  if (options.held) {
    overrides.push_back(
        kivo::apiServiceProvider.overrideWithValue(std::shared_ptr<kivo::ApiService>(
            std::make_shared<HeldApi>(profile.discovery, tokens, *options.held))));
  }
  auto& frame = scene.frame(std::move(overrides));
  // Written after the frame exists but before any screen is built, so a screen created by show()
  // can find it; a failed write is ignored.
  if (!options.deviceId.empty()) (void)prefs->setString("device_id", options.deviceId);
  // Logs in only when a login is given and the gallery has a backend URL; otherwise the frame
  // stays signed out.
  if (!options.login.empty() && !scene.backendUrl().isEmpty()) {
    // Heap-held so the coroutine and the wait predicate share the flag after this block's locals
    // are gone.
    auto done = std::make_shared<bool>(false);
    // The coroutine lambda captures nothing and takes copies as parameters: a lambda's captures
    // live in the temporary closure, which dies before the coroutine resumes, while parameters are
    // copied into the coroutine frame.
    [](std::shared_ptr<kivo::ApiService> api, std::shared_ptr<kivo::TokenStore> store,
       FrameOptions o, std::shared_ptr<bool> finished) -> QCoro::Task<void> {
      // A failed login or token save is swallowed; the frame stays signed out, and finished is
      // still set, so the wait below always ends.
      try {
        std::string token = co_await api->login(o.login, o.password);
        co_await store->set(token);
      } catch (...) {
      }
      *finished = true;
    }(frame.container().read(kivo::apiServiceProvider), tokens, options, done);
    // Blocks until the login has finished, so a screen built afterwards already sees the stored
    // token.
    scene.waitUntil([done] { return *done; });
  }
  return frame;
}

template <class Screen>
Screen* show(Scene& scene, const FrameOptions& options) {
  auto& frame = frameFor(scene, options);
  auto ctx = frame.context();
  auto* screen = new Screen(ctx);
  frame.navigator().setRoot(screen);
  frame.flush();
  return screen;
}

// The "active" account with its password, no device id, writable preferences and the unmodified
// ApiService.
const FrameOptions kActive{"active", "active123", {}, false, {}};

// ---- split tunnelling

void splitTunnel(Scene& scene) {
  show<kivo::SplitTunnelScreen>(scene, kActive);
  auto& frame = scene.frame();
  // The "category:" widget only exists once the service catalogue has loaded, so this is the
  // scene's ready point.
  scene.waitUntil([&] { return frame.find("category:Видео") != nullptr; });
}

void splitTunnelServices(Scene& scene) {
  splitTunnel(scene);
  auto& frame = scene.frame();
  // Expands one category, switches two services, then expands a second category, leaving the list
  // scrolled so the "servicesHint" widget sits 60 pixels from the top.
  frame.pressButton("categoryHeader:Видео");
  frame.pressButton("serviceSwitch:youtube");
  frame.pressButton("serviceSwitch:telegram");
  frame.pressButton("categoryHeader:Мессенджеры");
  frame.scrollToTop("servicesHint", 60);
}

void splitTunnelSearch(Scene& scene) {
  splitTunnel(scene);
  auto& frame = scene.frame();
  frame.pressButton("serviceSwitch:youtube");
  // Typed in capitals after one service is switched on; flush lets the list refilter before the
  // scroll.
  if (auto* search = frame.find<QLineEdit>("serviceSearch")) search->setText("ВИД");
  frame.flush();
  frame.scrollToTop("servicesHint", 60);
}

void splitTunnelNothingFound(Scene& scene) {
  splitTunnel(scene);
  auto& frame = scene.frame();
  // A query the scene expects to match no service.
  if (auto* search = frame.find<QLineEdit>("serviceSearch")) search->setText("Нет такого");
  frame.flush();
  frame.scrollToTop("servicesHint", 60);
}

void splitTunnelAdvanced(Scene& scene) {
  // Unlike the other split-tunnel scenes, this one does not wait for the catalogue, since only the
  // advanced section is used.
  show<kivo::SplitTunnelScreen>(scene, kActive);
  auto& frame = scene.frame();
  frame.pressButton("advancedHeader");
  // A domain, an IPv4 range and an IPv6 range, each typed into the field and added in turn.
  for (const char* route : {"example.com", "77.88.55.0/24", "2001:db8::/32"}) {
    if (auto* field = frame.find<kivo::AppTextField>("routeInput")) field->setText(route);
    frame.pressButton("addRoute");
  }
  // A fourth entry is typed and added last, so its result is what the scene ends on.
  if (auto* field = frame.find<kivo::AppTextField>("routeInput")) field->setText("my_host.local");
  frame.pressButton("addRoute");
  frame.scrollToTop("advanced", 16);
}

void splitTunnelOff(Scene& scene) {
  splitTunnel(scene);
  // Chooses the include mode first, then flips the split switch.
  scene.frame().pressButton("modeInclude");
  scene.frame().pressButton("splitSwitch");
}

void splitTunnelUnavailable(Scene& scene) {
  // Signed out, the catalogue cannot be fetched and none is cached.
  show<kivo::SplitTunnelScreen>(scene, FrameOptions{});
  // There is no widget that signals the end of a failed load, so the scene waits a fixed 300 ms
  // instead.
  scene.settle(std::chrono::milliseconds(300));
  scene.frame().scrollToTop("servicesHint", 60);
}

void splitTunnelSaveFailed(Scene& scene) {
  // A copy of kActive whose preferences cannot be written, so the first change, the mode switch
  // below, tries to save and fails.
  FrameOptions options = kActive;
  options.unwritablePrefs = true;
  show<kivo::SplitTunnelScreen>(scene, options);
  auto& frame = scene.frame();
  scene.waitUntil([&] { return frame.find("category:Видео") != nullptr; });
  frame.pressButton("modeInclude");
}

// ---- devices

const FrameOptions kLimit{"limit", "limit123", kLaptop, false, {}};

// Waits until the screen reports it has stopped loading, whether the load succeeded or failed;
// defaults to the "limit" account with kLaptop as this installation.
kivo::DevicesScreen* devices(Scene& scene, const FrameOptions& options = kLimit) {
  auto* screen = show<kivo::DevicesScreen>(scene, options);
  scene.waitUntil([screen] { return !screen->isLoading(); });
  return screen;
}

void devicesList(Scene& scene) { devices(scene); }

void devicesLoading(Scene& scene) {
  // No wait here: with holdLoads the list load never finishes, so isLoading() would stay true.
  FrameOptions options = kLimit;
  options.held = HeldApi::Mode::holdLoads;
  show<kivo::DevicesScreen>(scene, options);
}

void devicesRemoveCurrent(Scene& scene) {
  devices(scene);
  // Presses remove on the row whose id matches this installation's own id.
  scene.frame().pressButton(QString("removeDevice:") + kLaptop);
}

void devicesRemoveOther(Scene& scene) {
  devices(scene);
  scene.frame().pressButton(QString("removeDevice:") + kPhone);
}

// hold lets the list load but not the removal, so after the confirming "remove" press the page
// stays in its removing state.
void devicesRemoving(Scene& scene) {
  FrameOptions options = kLimit;
  options.held = HeldApi::Mode::hold;
  devices(scene, options);
  auto& frame = scene.frame();
  frame.pressButton(QString("removeDevice:") + kPhone);
  frame.pressButton("remove");
  scene.settle();
}

// The active account with no device id for this installation.
void devicesEmpty(Scene& scene) { devices(scene, kActive); }

// Signed out, so the list load fails and devices() returns once loading has stopped on the error.
void devicesError(Scene& scene) { devices(scene, FrameOptions{}); }

// ---- diagnostics report

void sampleLog() {
  // The log store is shared across scenes, so it is cleared first; the report then shows exactly
  // these five lines.
  auto& log = kivo::LogStore::i();
  log.clear();
  log.add("connect requested, server 3 (Нидерланды)", "VPN");
  log.add("config received, 2 split routes", "VPN");
  log.add("tunnel started", "VPN");
  log.add("reachability ok — data flowing", "NET");
  log.add("disconnect requested", "VPN");
}

// The subscription as the VPN home keeps it, so the report carries its line.
void watchSubscription(Scene& scene, ScreenFrame& frame) {
  auto& container = frame.container();
  // The listener does nothing, but the scene keeps the subscription, so the provider stays alive
  // for the whole scene rather than only for this wait.
  scene.keep(std::make_unique<kivo::ProviderSubscription>(
      container.listen(kivo::subscriptionProvider, [](const auto&) {})));
  scene.waitUntil([&] { return container.read(kivo::subscriptionProvider).hasValue(); });
}

// The log is filled before the frame and screen exist, and the subscription is loaded before the
// screen is built, so the report's first build already includes both.
kivo::DiagnosticsReportScreen* diagnostics(Scene& scene, const FrameOptions& options = kActive) {
  sampleLog();
  auto& frame = frameFor(scene, options);
  watchSubscription(scene, frame);
  auto ctx = frame.context();
  auto* screen = new kivo::DiagnosticsReportScreen(ctx);
  frame.navigator().setRoot(screen);
  frame.flush();
  scene.waitUntil([screen] { return screen->isReportReady(); });
  return screen;
}

void diagnosticsReport(Scene& scene) { diagnostics(scene); }

void diagnosticsSending(Scene& scene) {
  FrameOptions options = kActive;
  options.held = HeldApi::Mode::hold;
  // With hold the send never answers, so the screen stays in its sending state.
  diagnostics(scene, options);
  scene.frame().pressButton("sendReport");
}

void diagnosticsFailed(Scene& scene) {
  FrameOptions options = kActive;
  options.held = HeldApi::Mode::refuse;
  // refuse fails the send at once; settle lets the screen show the error.
  diagnostics(scene, options);
  scene.frame().pressButton("sendReport");
  scene.settle();
}

void diagnosticsCleared(Scene& scene) {
  diagnostics(scene);
  scene.frame().pressButton("clearReport");
  scene.settle();
}

// Sent: the page closes and the page beneath tells so.
void diagnosticsSent(Scene& scene) {
  sampleLog();
  auto& frame = frameFor(scene, kActive);
  // A plain settings page is the root, so popping the report after sending reveals it.
  auto* beneath = new kivo::GradientScaffold(QStringLiteral("Настройки"));
  beneath->setBody(new QWidget);
  frame.navigator().setRoot(beneath);
  auto ctx = frame.context();
  auto* screen = new kivo::DiagnosticsReportScreen(ctx);
  // The guarded pointer becomes null if the page is deleted after being popped, so the wait below
  // never touches a freed widget.
  QPointer<kivo::DiagnosticsReportScreen> page(screen);
  // The task from push() is kept for the scene's whole run rather than dropped.
  scene.keep(
      std::make_unique<QCoro::Task<std::optional<std::any>>>(frame.navigator().push(screen)));
  scene.waitUntil([page] { return page && page->isReportReady(); });
  frame.pressButton("sendReport");
  // This frame uses the unmodified ApiService, so the send completes, and depth 0 means the report
  // has been popped.
  scene.waitUntil([&] { return frame.navigator().depth() == 0; });
  scene.settle();
}

}  // namespace

// Each name is the key a scene is registered under; the function passed runs when that scene is
// built.
KIVO_GALLERY_SCENE("splitdev_split_tunnel", splitTunnel);
KIVO_GALLERY_SCENE("splitdev_split_tunnel_services", splitTunnelServices);
KIVO_GALLERY_SCENE("splitdev_split_tunnel_search", splitTunnelSearch);
KIVO_GALLERY_SCENE("splitdev_split_tunnel_nothing_found", splitTunnelNothingFound);
KIVO_GALLERY_SCENE("splitdev_split_tunnel_advanced", splitTunnelAdvanced);
KIVO_GALLERY_SCENE("splitdev_split_tunnel_off", splitTunnelOff);
KIVO_GALLERY_SCENE("splitdev_split_tunnel_unavailable", splitTunnelUnavailable);
KIVO_GALLERY_SCENE("splitdev_split_tunnel_save_failed", splitTunnelSaveFailed);
KIVO_GALLERY_SCENE("splitdev_devices", devicesList);
KIVO_GALLERY_SCENE("splitdev_devices_loading", devicesLoading);
KIVO_GALLERY_SCENE("splitdev_devices_remove_current", devicesRemoveCurrent);
KIVO_GALLERY_SCENE("splitdev_devices_remove_other", devicesRemoveOther);
KIVO_GALLERY_SCENE("splitdev_devices_removing", devicesRemoving);
KIVO_GALLERY_SCENE("splitdev_devices_empty", devicesEmpty);
KIVO_GALLERY_SCENE("splitdev_devices_error", devicesError);
KIVO_GALLERY_SCENE("splitdev_diagnostics", diagnosticsReport);
KIVO_GALLERY_SCENE("splitdev_diagnostics_sending", diagnosticsSending);
KIVO_GALLERY_SCENE("splitdev_diagnostics_failed", diagnosticsFailed);
KIVO_GALLERY_SCENE("splitdev_diagnostics_cleared", diagnosticsCleared);
KIVO_GALLERY_SCENE("splitdev_diagnostics_sent", diagnosticsSent);
