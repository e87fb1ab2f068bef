/*
 * Tests DesktopShell: the window limits it sets, its tray icon, tooltip and menu, and its polling
 * of the tunnel status over the AwgVpn method channel. FakeTunnelHost answers that channel through
 * a LocalMessenger that it installs as AwgVpn's messenger. FakeEngine supplies a window control
 * and a system tray that record what the shell does to them. Polls fire only when the
 * VirtualTimeSource is advanced, while connect goes to a FixtureServer over real HTTP and is
 * awaited with waitFor. Each test may start and shut the shell down several times; TearDown shuts
 * it down once more before the container goes.
 */
#include "app/core/desktop/desktop_shell.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>

#include "app/core/api/api_service.h"
#include "app/core/providers/providers.h"
#include "app/core/state/settings_catalogue.h"
#include "app/core/state/time_source.h"
#include "app/core/vpn/awg_vpn.h"
#include "engine/local_messenger.h"
#include "engine/method_channel.h"
#include "engine/testing/desktop_fakes.h"
#include "tests/support/fixture_server.h"
#include "tests/support/qt_test_support.h"
#include "tests/support/screen/screen_test_base.h"
#include "tests/support/wait.h"

namespace kivo {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;
using engine::testing::FakeEngine;
using std::chrono::milliseconds;
using test::runTask;

// A minimal config; the connect test only checks that its "PrivateKey = k" line reaches the host.
const std::string kConf = "[Interface]\nPrivateKey = k\n[Peer]\nAllowedIPs = 0.0.0.0/0\n";

// The host's end of the tunnel channel: answers "status" with the word of the moment (or an
// error when the word is empty), holds status answers back on request, records every call.
class FakeTunnelHost {
 public:
  // The handler records every method name before dispatching, so count() also sees calls it does
  // not handle. A method other than the three gets no answer at all.
  FakeTunnelHost() : _channel(&_messenger, AwgVpn::kChannelName) {
    _channel.SetMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
          methods.push_back(call.method);
          if (call.method == "connect") {
            const auto& args = std::get<EncodableMap>(call.arguments);
            // connect must carry a map with a "conf" string; std::get throws if the arguments have
            // any other shape.
            connectedConfs.push_back(std::get<std::string>(args.at(EncodableValue("conf"))));
            result->Success(EncodableValue());
          } else if (call.method == "disconnect") {
            if (failDisconnect) {
              result->Error("disconnect_failed", "no tunnel");
            } else {
              result->Success(EncodableValue());
            }
          } else if (call.method == "status") {
            if (holdStatus) {
              // A held result keeps the call unanswered, so the shell sees a read still in flight
              // until releaseHeld.
              held.push_back(std::move(result));
            } else {
              answerStatus(*result);
            }
          }
        });
    // From here on AwgVpn's calls reach this host. The destructor resets the messenger to nullptr
    // so that nothing reaches the destroyed messenger afterwards.
    AwgVpn::useMessenger(&_messenger);
  }
  ~FakeTunnelHost() { AwgVpn::useMessenger(nullptr); }

  void answerStatus(engine::MethodResult& result) const {
    if (status.empty()) {
      result.Error("status_failed", "the host is gone");
    } else {
      result.Success(EncodableValue(status));
    }
  }
  void releaseHeld() {
    // The queue is moved out before answering. Any status call made during the answers, with
    // holdStatus set, lands in the fresh deque rather than the one being walked.
    auto pending = std::move(held);
    held.clear();
    for (auto& result : pending) answerStatus(*result);
  }
  int count(const std::string& method) const {
    return static_cast<int>(std::count(methods.begin(), methods.end(), method));
  }

  // The word given to every unheld status read; an empty word turns the read into an error.
  std::string status = "disconnected";
  bool holdStatus = false;
  bool failDisconnect = false;
  std::vector<std::string> methods;
  std::vector<std::string> connectedConfs;
  std::deque<std::unique_ptr<engine::MethodResult>> held;

 private:
  engine::LocalMessenger _messenger;
  engine::MethodChannel _channel;
};

class DesktopShellTest : public ::testing::Test, protected test::ScreenTestBase {
 protected:
  void SetUp() override {
    test::ensureCoreApplication();
    // The shell's poll timer runs on this clock from init on, which is why clock.advance is what
    // triggers each poll.
    TimeSource::setCurrent(&clock);
    server.serveHealthy();
    // The profile points at the fixture server, and its prefs are shared with the container, so a
    // setting written through prefs is seen by the shell.
    useProfile(server.baseUrl());
    prefs = profile->prefs;
    storeToken("tok-1");
    api = std::make_shared<ApiService>(profile->discovery, profile->tokens);
    container = std::make_unique<Container>(std::vector<Override>{
        sharedPrefsProvider.overrideWithValue(prefs), apiServiceProvider.overrideWithValue(api)});
  }
  void TearDown() override {
    // Tests also call shutdown themselves, so this second call has to be harmless when the shell
    // is already gone.
    DesktopShell::shutdown();
    container.reset();
    TimeSource::setCurrent(nullptr);
  }

  // runTask waits for init to finish, so when start returns the window is set up and the initial
  // status read has been answered.
  void start(FakeEngine& target) { runTask(DesktopShell::init(*container, target.desktop())); }
  void start() { start(fake); }

  // Waits (really) until `done` holds or the limit has passed, for the work that crosses HTTP.
  static bool waitFor(const std::function<bool()>& done, int limitMs = 10000) {
    return test::waitUntil(done, std::chrono::milliseconds(limitMs));
  }

  // The clock starts at a fixed time and moves only through advance.
  VirtualTimeSource clock{QDateTime(QDate(2026, 5, 4), QTime(9, 0))};
  test::FixtureServer server;
  std::shared_ptr<PreferencesStore> prefs;  // the profile's
  std::shared_ptr<ApiService> api;
  std::unique_ptr<Container> container;
  FakeTunnelHost host;
  FakeEngine fake;
  // These references point into fake and stay valid as long as fake does.
  engine::testing::FakeWindowControl& window = *fake.windowControl;
  engine::testing::FakeSystemTray& tray = *fake.systemTray;
};

TEST_F(DesktopShellTest, InitSetsTheWindowUpAndShowsTheIdleTray) {
  start();
  EXPECT_TRUE(window.initialized);
  EXPECT_EQ(window.minimumSize, (engine::WindowSize{400, 720}));
  EXPECT_EQ(window.maximumSize, (engine::WindowSize{500, 880}));
  EXPECT_EQ(window.size, (engine::WindowSize{400, 720}));
  EXPECT_TRUE(window.resizable);
  EXPECT_FALSE(window.maximizable);
  EXPECT_TRUE(window.centered);
  EXPECT_TRUE(window.preventClose);
  ASSERT_EQ(window.listeners.size(), 1u);
  EXPECT_EQ(tray.listeners.size(), 1u);
  // The shell registers itself as the single window listener, and the same object is what
  // instance() returns.
  EXPECT_EQ(DesktopShell::instance(), window.listeners.front());

  EXPECT_EQ(tray.icon, "assets/icon/tray_icon.ico");
  EXPECT_EQ(tray.toolTip, "Kivo");
  EXPECT_EQ(tray.menu, (std::vector<engine::TrayMenuItem>{
                           engine::TrayMenuItem::Item("show", "Открыть"),
                           engine::TrayMenuItem::Separator(),
                           engine::TrayMenuItem::Item("connect", "Подключить"),
                           engine::TrayMenuItem::Separator(),
                           engine::TrayMenuItem::Item("exit", "Выход"),
                       }));
  // Init reads the status once, but that read leaves the tooltip as the plain name.
  EXPECT_EQ(host.count("status"), 1);

  // The tooltip names the state only from the first poll on.
  clock.advance(milliseconds(2999));
  EXPECT_EQ(tray.toolTip, "Kivo");
  EXPECT_EQ(host.count("status"), 1);
  // 2999 ms brings no poll, and the next millisecond brings the second status read, so the first
  // poll tick falls 3000 ms after start.
  clock.advance(milliseconds(1));
  EXPECT_EQ(tray.toolTip, "Kivo — отключено");
  EXPECT_EQ(host.count("status"), 2);
}

// Only "connected" gives the active icon and the disconnect item. Every other word, including
// transitional ones and an unknown one, is shown as disconnected.
TEST_F(DesktopShellTest, EachStatusWordSetsIconTooltipAndMenu) {
  struct Case {
    const char* word;  // "" makes the status read fail
    const char* icon;
    const char* toolTip;
    const char* actionKey;
  };
  // The empty word mentioned in the Case comment is not among these cases; failed reads are
  // covered by the next test.
  const Case cases[] = {
      {"connected", "assets/icon/tray_icon_active.ico", "Kivo — подключено", "disconnect"},
      {"connecting", "assets/icon/tray_icon.ico", "Kivo — отключено", "connect"},
      {"reasserting", "assets/icon/tray_icon.ico", "Kivo — отключено", "connect"},
      {"disconnecting", "assets/icon/tray_icon.ico", "Kivo — отключено", "connect"},
      {"disconnected", "assets/icon/tray_icon.ico", "Kivo — отключено", "connect"},
      {"invalid", "assets/icon/tray_icon.ico", "Kivo — отключено", "connect"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // At start and at a poll alike.
    for (bool atStart : {true, false}) {
      FakeEngine target;
      // When atStart is set, the word is the answer to init's read. Otherwise init sees "invalid"
      // and the word arrives with the first poll, so both paths are checked against the same
      // table.
      host.status = atStart ? c.word : "invalid";
      start(target);
      host.status = c.word;
      clock.advance(DesktopShell::kPollInterval);
      EXPECT_EQ(target.systemTray->icon, c.icon);
      EXPECT_EQ(target.systemTray->toolTip, c.toolTip);
      ASSERT_EQ(target.systemTray->menu.size(), 5u);
      EXPECT_EQ(target.systemTray->menu[2].key, c.actionKey);
      // The whole menu must match menuFor for the same state, not just the action item.
      EXPECT_EQ(target.systemTray->menu, DesktopShell::menuFor(std::string(c.word) == "connected"));
      // Shutting down inside the loop lets the next FakeEngine start a fresh shell.
      DesktopShell::shutdown();
    }
  }
}

TEST_F(DesktopShellTest, FailedStatusReadsCountAsDisconnectedAtStartAndChangeNothingLater) {
  host.status = "";
  start();
  EXPECT_EQ(tray.icon, "assets/icon/tray_icon.ico");
  EXPECT_EQ(tray.menu[2].key, "connect");

  host.status = "connected";
  clock.advance(DesktopShell::kPollInterval);
  ASSERT_EQ(tray.icon, "assets/icon/tray_icon_active.ico");
  host.status = "";
  clock.advance(DesktopShell::kPollInterval * 3);
  // Worked: the init read makes 1, the poll answering "connected" makes 2, and three more failed
  // polls make 5, while the connected state set by read 2 stays.
  EXPECT_EQ(host.count("status"), 5);
  EXPECT_EQ(tray.icon, "assets/icon/tray_icon_active.ico");
  EXPECT_EQ(tray.toolTip, "Kivo — подключено");
  EXPECT_EQ(tray.menu[2].key, "disconnect");
}

TEST_F(DesktopShellTest, MenuIsRebuiltOncePerChangeNotPerPoll) {
  start();
  EXPECT_EQ(tray.menuBuilds, 1);
  // Worked: the menu is built once at start (disconnected). "connecting" maps to disconnected, so
  // it changes nothing. The first "connected" rebuilds (2) and the first "disconnected" after it
  // rebuilds again (3). Repeats rebuild nothing.
  for (const char* word : {"disconnected", "connecting", "connected", "connected", "connected",
                           "disconnected", "disconnected"}) {
    host.status = word;
    clock.advance(DesktopShell::kPollInterval);
  }
  EXPECT_EQ(tray.menuBuilds, 3);
  // appliedState is false for the disconnected state applied last.
  EXPECT_EQ(DesktopShell::instance()->appliedState(), false);
}

TEST_F(DesktopShellTest, PollSkipsTicksWhileAReadIsUnanswered) {
  start();
  host.holdStatus = true;
  clock.advance(DesktopShell::kPollInterval);
  // The read sent at this tick is held unanswered.
  EXPECT_EQ(host.count("status"), 2);
  clock.advance(DesktopShell::kPollInterval * 3);
  // Three more ticks send no read while one is in flight, so the count stays at 2 and the tooltip
  // still has no state.
  EXPECT_EQ(host.count("status"), 2);
  EXPECT_EQ(tray.toolTip, "Kivo");

  host.holdStatus = false;
  host.status = "connected";
  host.releaseHeld();
  // Answering the held read applies its word immediately, without waiting for a tick.
  EXPECT_EQ(tray.toolTip, "Kivo — подключено");
  clock.advance(DesktopShell::kPollInterval);
  // With the read answered, the next tick polls again.
  EXPECT_EQ(host.count("status"), 3);
}

TEST_F(DesktopShellTest, CloseHidesTheWindowAndTheTrayBringsItBack) {
  start();
  window.visible = true;
  // preventClose is set, so a close request hides the window instead of destroying it.
  window.RequestClose();
  EXPECT_FALSE(window.destroyed);
  EXPECT_FALSE(window.visible);

  // Primary press, then the menu's "Открыть" on a minimised window.
  tray.PressPrimary();
  // A primary press on the tray shows the window and focuses it.
  EXPECT_TRUE(window.visible);
  EXPECT_TRUE(window.focused);
  window.RequestClose();
  window.minimized = true;
  window.focused = false;
  window.calls.clear();
  ASSERT_TRUE(tray.ClickItem("show"));
  // On a minimised window, "show" calls Restore, Show and Focus in that order.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"Restore", "Show", "Focus"}));
  EXPECT_TRUE(window.visible);
  EXPECT_FALSE(window.minimized);

  // The secondary press pops the menu up; releases and unknown keys do nothing.
  tray.PressSecondary();
  // A secondary press pops the menu up.
  EXPECT_EQ(tray.popUps, 1);
  window.calls.clear();
  DesktopShell::instance()->onTrayMenuItemClick(engine::TrayMenuItem::Item("other", "?"));
  EXPECT_TRUE(window.calls.empty());
  // The one channel call is the status read made at start: an unknown item key sends nothing to
  // the host and touches no window call.
  EXPECT_EQ(host.methods.size(), 1u);
}

// When the tray cannot be set up, init throws and leaves no shell. The window keeps its size
// limits but not the hide-on-close behaviour, so closing it still destroys it.
TEST_F(DesktopShellTest, WithoutATrayIconTheWindowStillCloses) {
  struct Case {
    const char* name;
    std::function<void(engine::DesktopFacilities&, engine::testing::FakeSystemTray&)> breakTray;
  };
  const Case cases[] = {
      {"unreadable icon",
       [](engine::DesktopFacilities&, engine::testing::FakeSystemTray& t) {
         // Only the idle icon is unreadable, which is enough because it is the icon shown at start
         // here.
         t.unreadableIcons = {DesktopShell::kIdleIcon};
       }},
      {"no tray plugin", [](engine::DesktopFacilities& d,
                            engine::testing::FakeSystemTray&) { d.SetSystemTray(nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeEngine target;
    c.breakTray(target.desktop(), *target.systemTray);
    // The failure is thrown out of init; the state checked below is what is left after that.
    EXPECT_ANY_THROW(start(target));
    EXPECT_EQ(DesktopShell::instance(), nullptr);
    EXPECT_FALSE(target.windowControl->preventClose);
    EXPECT_TRUE(target.windowControl->listeners.empty());
    // The size limits are set all the same.
    EXPECT_EQ(target.windowControl->maximumSize, (engine::WindowSize{500, 880}));
    target.windowControl->visible = true;
    target.windowControl->RequestClose();
    EXPECT_TRUE(target.windowControl->destroyed);
  }
}

TEST_F(DesktopShellTest, ExitWhileConnectedLeavesTheTunnelUpAndTheNextStartShowsIt) {
  host.status = "connected";
  start();
  ASSERT_EQ(tray.icon, "assets/icon/tray_icon_active.ico");
  ASSERT_TRUE(tray.ClickItem("exit"));
  // Exit clears preventClose and destroys both the tray and the window.
  EXPECT_FALSE(window.preventClose);
  EXPECT_TRUE(tray.destroyed);
  EXPECT_TRUE(window.destroyed);
  host.status = "disconnected";
  clock.advance(DesktopShell::kPollInterval * 2);
  // Exit sends no disconnect, so a connected tunnel stays up.
  EXPECT_EQ(host.count("disconnect"), 0);
  EXPECT_EQ(host.count("connect"), 0);
  // Nothing polls, or touches the tray, once the shell has exited.
  EXPECT_EQ(host.count("status"), 1);
  EXPECT_EQ(tray.icon, "assets/icon/tray_icon_active.ico");

  DesktopShell::shutdown();
  host.status = "connected";
  FakeEngine next;
  start(next);
  // The next start reads "connected" at init and shows the active state straight away.
  EXPECT_EQ(next.systemTray->icon, "assets/icon/tray_icon_active.ico");
  EXPECT_EQ(next.systemTray->menu[2], engine::TrayMenuItem::Item("disconnect", "Отключить"));
  DesktopShell::shutdown();
}

TEST_F(DesktopShellTest, TrayConnectAsksForTheChosenServerOrLetsTheBackendChoose) {
  server.on("GET", "/api/awg/me", test::Route::json(200, {{"conf", kConf}, {"endpoint", "e:1"}}));
  // The first pass leaves the selected server unset, and the second writes 42 to prefs before
  // start.
  for (std::optional<int64_t> chosen : {std::optional<int64_t>(), std::optional<int64_t>(42)}) {
    SCOPED_TRACE(chosen ? "chosen server" : "no server chosen");
    if (chosen) runTask(writeSetting(*prefs, settings::selectedServer, *chosen));
    server.clearRequests();
    host.connectedConfs.clear();
    start();
    ASSERT_TRUE(tray.ClickItem("connect"));
    // Connect first fetches the config over real HTTP, so the test waits for the host to receive
    // it.
    ASSERT_TRUE(waitFor([&] { return !host.connectedConfs.empty(); }));
    auto requests = server.requestsTo("/api/awg/me");
    ASSERT_EQ(requests.size(), 1u);
    // queryValue gives "" for a missing parameter too, so the count of names below tells an absent
    // server_id from an empty one.
    EXPECT_EQ(requests[0].queryValue("server_id"), chosen ? std::to_string(*chosen) : "");
    const auto names = requests[0].queryNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "server_id"), chosen ? 1 : 0);
    EXPECT_NE(host.connectedConfs[0].find("PrivateKey = k"), std::string::npos);
    DesktopShell::shutdown();
  }
}

// A failed connect (HTTP 402) and a failed disconnect both stay inside the tray action. Neither
// throws out of ClickItem, and the window stays.
TEST_F(DesktopShellTest, TrayActionsSwallowTheirFailures) {
  server.on("GET", "/api/awg/me", test::Route::json(402, {{"detail", "Нужна подписка"}}));
  host.failDisconnect = true;
  start();
  ASSERT_TRUE(tray.ClickItem("connect"));
  ASSERT_TRUE(waitFor([&] { return !server.requestsTo("/api/awg/me").empty(); }));
  // Let the failed answer come back and be dropped.
  waitFor([] { return false; }, 300);
  // The 300 ms real wait lets the 402 answer arrive; the host still received no connect.
  EXPECT_EQ(host.count("connect"), 0);

  host.status = "connected";
  clock.advance(DesktopShell::kPollInterval);
  ASSERT_TRUE(tray.ClickItem("disconnect"));
  EXPECT_EQ(host.count("disconnect"), 1);
  // The failed disconnect leaves the state at connected, so the menu still offers disconnect.
  EXPECT_EQ(tray.menu[2].key, "disconnect");
  EXPECT_FALSE(window.destroyed);
}

}  // namespace
}  // namespace kivo
