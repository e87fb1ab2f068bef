#pragma once

// A window with the real frame (navigator, overlay host), the engine's desktop fakes, a scripted
// host on the tunnel channel, virtual time and a fixture backend over real HTTP, for tests of
// the VPN home screen and the main shell.

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/core/base/child_lookup.h"
#include "app/core/api/api_service.h"
#include "app/core/auth/token_store.h"
#include "app/core/diagnostics/log_store.h"
#include "app/core/frame/app_context.h"
#include "app/core/frame/message_bar.h"
#include "app/core/frame/navigator.h"
#include "app/core/frame/overlay_host.h"
#include "app/core/providers/providers.h"
#include "app/core/state/time_source.h"
#include "app/core/theme/app_theme.h"
#include "app/core/vpn/awg_vpn.h"
#include "engine/local_messenger.h"
#include "engine/standard_codec.h"
#include "engine/testing/desktop_fakes.h"
#include "tests/support/fixture_server.h"
#include "tests/support/qt_test_support.h"
#include "tests/support/screen/screen_frame.h"
#include "tests/support/screen/screen_test_base.h"
#include "tests/support/until_tests_end.h"
#include "tests/support/wait.h"

namespace kivo::hometest {

using engine::EncodableMap;
using engine::EncodableValue;
using nlohmann::json;
using test::FixtureServer;
using test::RecordedRequest;
using test::Route;

// The application of the test program, destroyed after the last test and before the program's
// statics go: a static application would outlive Qt's own statics, a leaked one would leave Qt's
// worker threads running into exit.
inline QApplication& ensureApplication() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "kivo-tests";
  static char* argv[] = {name, nullptr};
  return test::untilTestsEnd(std::make_unique<QApplication>(argc, argv));
}

// What the fixture backend answers; read on the server's thread, so every access is locked.
struct BackendScript {
  std::mutex mutex;
  json servers = json::array();
  json subscription = {{"status", "active"}, {"trial_available", false}};
  int configStatus = 200;  // /api/awg/me
  int configDelayMs = 0;   // /api/awg/me answers this late (real time)
  json configError = json::object();
  std::set<int64_t> silentServers;  // /generate_204 fails while the last configured is one
  std::optional<int64_t> lastConfigured;
  int trialStatus = 200;
  int trialDelayMs = 0;  // /api/subscription/trial answers this late (real time)
  int unread = 0;
  json account = nullptr;    // /api/auth/me; null: not found
  json latestApp = nullptr;  // /api/app/windows-latest; null: not found

  template <class F>
  auto with(F f) {
    std::lock_guard<std::mutex> lock(mutex);
    return f(*this);
  }
};

// One fixture server for the program: the settings (connectivity-check addresses) are read once.
// It stops after the last test, before any static goes away, so its thread never answers into a
// half-ended process.
inline FixtureServer& backend() {
  static FixtureServer& server = []() -> FixtureServer& {
    auto& created = test::untilTestsEnd(std::make_unique<FixtureServer>());
    const std::string check = created.baseUrl() + "/generate_204";
    setenv("KIVO_CONNECTIVITY_CHECK_URLS", (check + "," + check).c_str(), 1);
    setenv("KIVO_BACKEND_CANDIDATES", created.baseUrl().c_str(), 1);
    return created;
  }();
  return server;
}

inline json serverJson(int64_t id, const std::string& name, std::optional<int64_t> online,
                       const std::string& level = "ok", bool endpoint = false) {
  json out = {{"id", id}, {"name", name}, {"flag", ""}, {"level", level}};
  if (online) out["online"] = *online;
  if (endpoint) out["endpoint"] = "127.0.0.1";
  return out;
}

inline std::string configFor(int64_t server) {
  return "[Interface]\nPrivateKey = k\nAddress = 10.66.0.2/32\n\n[Peer]\nPublicKey = p" +
         std::to_string(server) + "\nAllowedIPs = 0.0.0.0/0\nEndpoint = 127.0.0.1:5182" +
         std::to_string(server) + "\n";
}

// The routes read one script that lives as long as the process (a late request of an ended test
// must find it), reset by every test.
inline BackendScript& processScript() {
  static auto* script = new BackendScript();
  return *script;
}

inline void routeBackend(BackendScript& script) {
  FixtureServer& s = backend();
  s.clearRequests();
  s.serveHealthy();
  s.on("GET", "/api/awg/servers", [&script](const RecordedRequest&) {
    return script.with([](BackendScript& b) { return Route::json(200, {{"servers", b.servers}}); });
  });
  s.on("GET", "/api/awg/me", [&script](const RecordedRequest& r) {
    const int delay = script.with([](BackendScript& b) { return b.configDelayMs; });
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    return script.with([&](BackendScript& b) {
      if (b.configStatus != 200) return Route::json(b.configStatus, b.configError);
      std::string id = r.queryValue("server_id");
      int64_t server = id.empty() ? 0 : std::stoll(id);
      b.lastConfigured = server;
      return Route::json(200, {{"conf", configFor(server)},
                               {"endpoint", "127.0.0.1"},
                               {"ip", "10.66.0." + std::to_string(server + 2)}});
    });
  });
  s.on("GET", "/api/subscription", [&script](const RecordedRequest&) {
    return script.with([](BackendScript& b) { return Route::json(200, b.subscription); });
  });
  s.on("POST", "/api/subscription/trial", [&script](const RecordedRequest&) {
    const int delay = script.with([](BackendScript& b) { return b.trialDelayMs; });
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    return script.with([](BackendScript& b) {
      if (b.trialStatus != 200)
        return Route::json(b.trialStatus, {{"detail", "Триал уже использован"}});
      b.configStatus = 200;
      b.subscription["status"] = "active";
      b.subscription["trial_available"] = false;
      return Route::json(200, {{"ok", true}});
    });
  });
  s.on("GET", "/api/support/unread", [&script](const RecordedRequest&) {
    return script.with([](BackendScript& b) {
      if (b.unread < 0) return Route::json(401, {{"detail", "Сессия истекла"}});
      return Route::json(200, {{"unread", b.unread}});
    });
  });
  for (auto [path, field] : {std::pair{"/api/auth/me", &BackendScript::account},
                              std::pair{"/api/app/windows-latest", &BackendScript::latestApp}}) {
    s.on("GET", path, [&script, field](const RecordedRequest&) {
      return script.with([&](BackendScript& b) {
        const json& answer = b.*field;
        return answer.is_null() ? Route::json(404, {{"detail", "Not Found"}})
                                : Route::json(200, answer);
      });
    });
  }
  s.on("GET", "/generate_204", [&script](const RecordedRequest&) {
    return script.with([](BackendScript& b) {
      if (b.lastConfigured && b.silentServers.count(*b.lastConfigured)) return Route::text(503, "");
      return Route::text(204, "", "");
    });
  });
}

// The host end of the tunnel channel, scripted.
class FakeHost {
 public:
  std::string status = "disconnected";
  TrafficStats stats{4096, 1024};
  std::optional<std::pair<std::string, std::string>> connectError;  // code, message
  std::vector<std::string> calls;
  std::vector<std::string> confs;

  void install(engine::LocalMessenger& messenger) {
    messenger.SetMessageHandler(
        AwgVpn::kChannelName, [this](const uint8_t* data, size_t size, engine::BinaryReply reply) {
          engine::MethodCall call = engine::standard_codec::DecodeMethodCall(data, size);
          calls.push_back(call.method);
          std::vector<uint8_t> answer;
          if (call.method == "connect") {
            if (connectError) {
              answer = engine::standard_codec::EncodeErrorEnvelope(connectError->first,
                                                                   connectError->second, {});
            } else {
              const auto& map = std::get<EncodableMap>(call.arguments);
              confs.push_back(std::get<std::string>(map.at(EncodableValue("conf"))));
              status = "connected";
              answer = engine::standard_codec::EncodeSuccessEnvelope(EncodableValue(true));
            }
          } else if (call.method == "disconnect") {
            status = "disconnected";
            answer = engine::standard_codec::EncodeSuccessEnvelope(EncodableValue(true));
          } else if (call.method == "status") {
            answer = engine::standard_codec::EncodeSuccessEnvelope(EncodableValue(status));
          } else if (call.method == "stats") {
            answer = engine::standard_codec::EncodeSuccessEnvelope(
                EncodableValue(EncodableMap{{EncodableValue("rx"), EncodableValue(stats.rx)},
                                            {EncodableValue("tx"), EncodableValue(stats.tx)}}));
          }
          reply(answer.data(), answer.size());
        });
  }

  int count(const std::string& method) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), method));
  }
};

class ScreenHarness : public ::testing::Test, protected test::ScreenTestBase {
 protected:
  void SetUp() override {
    ensureApplication();
    script.with([](BackendScript& b) {
      b.servers = json::array();
      b.subscription = {{"status", "active"}, {"trial_available", false}};
      b.configStatus = 200;
      b.configDelayMs = 0;
      b.configError = json::object();
      b.silentServers.clear();
      b.lastConfigured.reset();
      b.trialStatus = 200;
      b.trialDelayMs = 0;
      b.unread = 0;
      b.account = nullptr;
      b.latestApp = nullptr;
      return 0;
    });
    routeBackend(script);
    TimeSource::setCurrent(&clock);
    LogStore::i().clear();
    ApiService::_resetHeartbeat();
    useProfile(backend().baseUrl());
    prefs = profile->prefs;
    tokens = profile->tokens;
    host.install(engine.localMessenger);
    AwgVpn::useMessenger(&engine.localMessenger);
  }

  void TearDown() override {
    window.reset();
    container.reset();
    test::finishLeftovers(clock);
    AwgVpn::useMessenger(nullptr);
    TimeSource::setCurrent(nullptr);
  }

  // The window with the frame; `extra` adds overrides (a subscription value, ...).
  void openWindow(std::vector<Override> extra = {}) {
    window.reset();  // an earlier window goes before its container
    auto overrides = profileOverrides();
    for (auto& o : extra) overrides.push_back(std::move(o));
    container = std::make_unique<Container>(std::move(overrides));
    window = std::make_unique<QWidget>();
    window->resize(400, 720);
    navigator = new Navigator(window.get());
    navigator->setGeometry(0, 0, 400, 720);
    overlays = new OverlayHost(window.get());
    ctx = std::make_unique<AppContext>(
        AppContext{*container, *navigator, *overlays, engine.desktop()});
    window->show();
  }

  // Puts `screen` at the bottom of the navigator.
  template <class W>
  W* setRoot(W* screen) {
    navigator->setRoot(screen);
    return screen;
  }

  // Real time for HTTP round trips; virtual time stands still.
  static bool waitFor(const std::function<bool()>& done, int ms = 8000) {
    return test::waitUntil(done, std::chrono::milliseconds(ms));
  }
  // Moves virtual time in small steps, letting real round trips finish in between.
  bool advanceUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                    std::chrono::milliseconds step = std::chrono::milliseconds(250)) {
    return test::stepClockUntil([this](std::chrono::milliseconds by) { clock.advance(by); },
                                done, limit, {.step = step, .pause = std::chrono::milliseconds(15)});
  }
  void advance(std::chrono::milliseconds by,
               std::chrono::milliseconds step = std::chrono::milliseconds(250)) {
    advanceUntil([] { return false; }, by - step, step);
  }

  template <class T = QWidget>
  T* find(const QString& name) const {
    T* found = childOf<T>(window.get(), name);
    return found;
  }
  QString text(const QString& name) const {
    auto* label = find<QLabel>(name);
    return label ? label->text() : QStringLiteral("<no %1>").arg(name);
  }
  bool shown(const QString& name) const {
    auto* w = find<QWidget>(name);
    return w && w->isVisibleTo(window.get());
  }
  void click(QWidget* target) {
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->isVisibleTo(window.get())) << target->objectName().toStdString();
    ASSERT_TRUE(target->isEnabled()) << target->objectName().toStdString();
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
  }
  void click(const QString& name) { click(find<QWidget>(name)); }

  Overlay* topOverlay() const { return overlays->top(); }
  // The button with this label in the top overlay, once it is shown.
  QAbstractButton* dialogButton(const QString& label) {
    QAbstractButton* found = nullptr;
    waitFor(
        [&] {
          Overlay* top = overlays->top();
          if (!top) return false;
          for (auto* b : top->findChildren<QAbstractButton*>()) {
            if (b->text() == label) found = b;
          }
          return found != nullptr;
        },
        4000);
    return found;
  }
  void pressDialog(const QString& label) {
    QAbstractButton* button = dialogButton(label);
    ASSERT_NE(button, nullptr) << label.toStdString();
    button->click();
    QTest::qWait(10);
  }
  // The overlay's whole text (its labels joined), for assertions on dialog texts.
  QString overlayText() const {
    QStringList texts;
    if (Overlay* top = overlays->top()) {
      for (auto* l : top->findChildren<QLabel*>()) texts << l->text();
    }
    return texts.join("\n");
  }

  // The log lines with `tag` (without their time), in order.
  static std::vector<std::string> logLines(const std::string& tag = "") {
    std::vector<std::string> out;
    for (const auto& line : LogStore::i().lines()) {
      auto open = line.find(" [");
      auto close = line.find("] ", open);
      if (open == std::string::npos || close == std::string::npos) continue;
      std::string lineTag = line.substr(open + 2, close - open - 2);
      if (tag.empty() || lineTag == tag) out.push_back(line.substr(close + 2));
    }
    return out;
  }
  static bool logged(const std::string& text) {
    auto lines = logLines();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }
  QString message() { return navigator->messages().text(); }

  void signIn() { storeToken("token-for-tests"); }

  BackendScript& script = processScript();
  VirtualTimeSource clock{QDateTime(QDate(2026, 12, 15), QTime(12, 0))};
  engine::testing::FakeEngine engine;
  FakeHost host;
  std::shared_ptr<PreferencesStore> prefs;  // the profile's
  std::shared_ptr<TokenStore> tokens;
  std::unique_ptr<Container> container;
  std::unique_ptr<QWidget> window;
  Navigator* navigator = nullptr;
  OverlayHost* overlays = nullptr;
  std::unique_ptr<AppContext> ctx;
};

}  // namespace kivo::hometest
