/*
 * Drives VpnHomeScreen through whole connect flows against a scripted backend and a fake host,
 * then checks connect counts, stored preferences, dialogs and the logged story of each connect.
 * The ConnectFlow fixture writes the server list into the shared BackendScript before the screen
 * is built, then waits until that list has landed. Tests then tap the power button, answer or
 * dismiss dialogs, advance time and read the host, the prefs and the LogStore lines. ConfigGate
 * sits behind the configuration route to hold chosen servers' answers, so a test can fix the order
 * in which a superseded connect and a later pick are answered.
 */
#include "app/features/vpn/vpn_home_screen.h"

#include <QTime>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>

#include "app/features/devices/devices_screen.h"
#include "tests/support/harness/home_harness.h"

namespace kivo::hometest {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Shared fixture for the connect tests; `screen` points at the root built by the latest open(),
// and `subscriptionOpened` counts calls of the callback handed to the screen.
class ConnectFlow : public ScreenHarness {
 protected:
  void SetUp() override {
    ScreenHarness::SetUp();
    // The priming flag is set here so every test skips the permission dialog unless it removes the
    // key itself, as the priming test does.
    test::runTask(prefs->setBool("vpn_primed_v1", true));
  }
  VpnHomeScreen* open(json servers) {
    // The list goes into the script before the screen exists, so the screen's first fetch already
    // sees it.
    script.with([&](BackendScript& b) {
      b.servers = std::move(servers);
      return 0;
    });
    openWindow();
    // setRoot replaces any earlier root, so open() may be called twice in one test, as the
    // busy-offer test does.
    screen = setRoot(new VpnHomeScreen(*ctx, [this] { ++subscriptionOpened; }));
    // Waits until the list has reached the screen; the second clause ends the wait when the script
    // serves an empty list, which would otherwise never satisfy the first.
    EXPECT_TRUE(waitFor([&] {
      return !screen->servers().empty() ||
             script.with([](BackendScript& b) { return b.servers.empty(); });
    }));
    QTest::qWait(30);
    return screen;
  }
  void tapPower() { click("powerButton"); }
  // /generate_204 fails while the last configuration handed out is for one of `servers`.
  void silence(std::set<int64_t> servers) {
    script.with([&](BackendScript& b) {
      b.silentServers = std::move(servers);
      return 0;
    });
  }
  // The lines that tell the story of a connect, without the status changes.
  static std::vector<std::string> story() {
    std::vector<std::string> out;
    for (const auto& line : logLines()) {
      // rfind with position 0 is a starts-with test, so "status: disconnected → connected" is
      // dropped while "connect → …" is kept.
      if (line.rfind("status: ", 0) != 0) out.push_back(line);
    }
    return out;
  }
  // Finds the first LogStore line containing `text`, reads its first 8 characters as HH:mm:ss and
  // returns whole seconds since midnight, so "00:00:14 no data…" gives 14; -1 when no line
  // matches.
  static int secondsOfLine(const std::string& text) {
    for (const auto& line : LogStore::i().lines()) {
      if (line.find(text) != std::string::npos) {
        return QTime::fromString(QString::fromStdString(line.substr(0, 8)), "HH:mm:ss")
                   .msecsSinceStartOfDay() /
               1000;
      }
    }
    return -1;
  }

  VpnHomeScreen* screen = nullptr;
  int subscriptionOpened = 0;
};

// Cancel and a dismissal both leave the flag unset and start no tunnel; only "Продолжить" stores
// it and connects.
TEST_F(ConnectFlow, ThePrimingDialogIsAskedUntilAccepted) {
  test::runTask(prefs->remove("vpn_primed_v1"));
  open({serverJson(1, "Амстердам", 10)});
  tapPower();
  ASSERT_NE(dialogButton("Отмена"), nullptr);
  EXPECT_TRUE(overlayText().contains("Разрешите добавить VPN"));
  pressDialog("Отмена");
  QTest::qWait(50);
  EXPECT_EQ(host.count("connect"), 0);
  EXPECT_FALSE(prefs->containsKey("vpn_primed_v1"));

  // A tap outside (dismissal) is a cancel as well, and the next tap asks again.
  tapPower();
  ASSERT_NE(dialogButton("Продолжить"), nullptr);
  overlays->closeAll();
  QTest::qWait(50);
  EXPECT_EQ(host.count("connect"), 0);

  tapPower();
  pressDialog("Продолжить");
  ASSERT_TRUE(waitFor([&] { return host.count("connect") == 1; }));
  EXPECT_EQ(prefs->getBool("vpn_primed_v1"), true);
  ASSERT_TRUE(waitFor([&] { return screen->status() == "connected"; }));

  // Later taps connect without asking.
  tapPower();
  // A tap while connected disconnects; the next tap must connect at once, with no overlay.
  ASSERT_TRUE(waitFor([&] { return screen->status() == "disconnected"; }));
  tapPower();
  ASSERT_TRUE(waitFor([&] { return host.count("connect") == 2; }));
  EXPECT_EQ(overlays->count(), 0);
}

TEST_F(ConnectFlow, TheKeyboardStaysOnThePowerButtonWhileItConnects) {
  open({serverJson(1, "Амстердам", 20), serverJson(2, "Франкфурт", 5)});
  script.with([](BackendScript& b) {
    b.configDelayMs = 600;
    return 0;
  });
  // TabFocusReason makes this keyboard focus, the case in which focus must stay on the button.
  auto* power = find<QWidget>("powerButton");
  power->setFocus(Qt::TabFocusReason);
  QTest::keyClick(power, Qt::Key_Space);
  // The 600 ms configuration delay keeps the screen busy while the next key presses arrive.
  ASSERT_TRUE(screen->isBusy());
  // Inert while it connects, yet still where the keyboard is: a second press lands on it, not
  // on the server card, and does nothing.
  ASSERT_EQ(window->focusWidget(), power);
  // Space and Return both go to whatever holds focus; no overlay and a single connect show that
  // they did nothing.
  QTest::keyClick(window->focusWidget(), Qt::Key_Space);
  QTest::keyClick(window->focusWidget(), Qt::Key_Return);
  QTest::qWait(100);
  EXPECT_EQ(overlays->count(), 0);
  ASSERT_TRUE(waitFor([&] { return screen->status() == "connected" && !screen->isBusy(); }));
  EXPECT_EQ(host.count("connect"), 1);
  ASSERT_EQ(window->focusWidget(), power);
  QTest::keyClick(power, Qt::Key_Space);
  ASSERT_TRUE(waitFor([&] { return screen->status() == "disconnected" && !screen->isBusy(); }));
  EXPECT_EQ(window->focusWidget(), power);
  EXPECT_EQ(overlays->count(), 0);
}

// 50 online connects without asking; 51 brings the offer, which names the server with fewer
// online.
TEST_F(ConnectFlow, TheBusyOfferStartsAbove50Online) {
  open({serverJson(1, "Амстердам", 50), serverJson(2, "Франкфурт", 10)});
  tapPower();
  ASSERT_TRUE(waitFor([&] { return host.count("connect") == 1; }));
  // The server_id of the latest /api/awg/me request shows which server was asked for.
  EXPECT_EQ(backend().requestsTo("/api/awg/me").back().queryValue("server_id"), "1");

  // Resets the fake host so the second screen starts disconnected.
  host.status = "disconnected";
  open({serverJson(1, "Амстердам", 51), serverJson(2, "Франкфурт", 10)});
  tapPower();
  ASSERT_NE(dialogButton("Переключиться"), nullptr);
  EXPECT_TRUE(overlayText().contains(
      "На «Амстердам» сейчас 51 онлайн — возможны замедления. Рекомендуем «Франкфурт» (10 "
      "онлайн)."));
  // Dismissed: nothing connects and nothing is stored.
  overlays->closeAll();
  QTest::qWait(50);
  EXPECT_EQ(host.count("connect"), 1);
  EXPECT_FALSE(prefs->containsKey("awg_selected_server"));
  EXPECT_FALSE(screen->isFlowRunning());

  tapPower();
  pressDialog("Переключиться");
  ASSERT_TRUE(waitFor([&] { return host.count("connect") == 2; }));
  EXPECT_EQ(backend().requestsTo("/api/awg/me").back().queryValue("server_id"), "2");
  EXPECT_EQ(prefs->getInt("awg_selected_server"), 2);
}

// Server 3 has the fewest online, yet the overloaded status keeps it from winning; the saved id 1
// is overridden and the pick is stored.
TEST_F(ConnectFlow, TheAutomaticChoiceTakesTheLowestScore) {
  test::runTask(prefs->setBool("awg_auto_server", true));
  test::runTask(prefs->setInt("awg_selected_server", 1));
  open({serverJson(1, "Амстердам", 100), serverJson(3, "Хельсинки", 0, "overloaded"),
        serverJson(2, "Франкфурт", 10)});
  tapPower();
  ASSERT_TRUE(waitFor([&] { return host.count("connect") == 1; }));
  EXPECT_EQ(story().front(), "auto-picked \"Франкфурт\" (score)");
  EXPECT_EQ(story()[1], "connect → \"Франкфурт\" (id 2)");
  EXPECT_EQ(prefs->getInt("awg_selected_server"), 2);
  // Automatic choice never asks about a busy server.
  EXPECT_EQ(overlays->count(), 0);
}

// With no server the connect still runs: logged with "—" and id null, sent with no server_id.
TEST_F(ConnectFlow, AnEmptyListConnectsWithoutAServer) {
  test::runTask(prefs->setBool("awg_auto_server", true));
  open(json::array());
  tapPower();
  ASSERT_TRUE(waitFor([&] { return host.count("connect") == 1; }));
  EXPECT_EQ(story().front(), "connect → \"—\" (id null)");
  EXPECT_TRUE(backend().requestsTo("/api/awg/me").back().queryValue("server_id").empty());
}

// Only server 1 is silenced, so the check on it fails and the one failover to server 2 succeeds.
TEST_F(ConnectFlow, NoDataFailsOverOnceAndLogsTheStoryInOrder) {
  silence({1});
  open({serverJson(1, "Амстердам", 20), serverJson(2, "Франкфурт", 5)});
  tapPower();
  ASSERT_TRUE(waitFor([&] { return screen->isVerifying(); }));
  EXPECT_EQ(text("vpnSubtitle"), "Проверяем, что данные идут…");
  // The bar says which server is tried next while the failover runs.
  ASSERT_TRUE(advanceUntil([&] { return message() == "Нет данных — пробуем «Франкфурт»…"; },
                           seconds(20)));
  ASSERT_TRUE(advanceUntil(
      [&] { return logged("reachability ok after failover to \"Франкфурт\""); }, seconds(40)));
  EXPECT_EQ(story(), (std::vector<std::string>{
                         "connect → \"Амстердам\" (id 1)",
                         "no data on \"Амстердам\" — failing over",
                         "connect → \"Франкфурт\" (id 2)",
                         "reachability ok after failover to \"Франкфурт\"",
                     }));
  // The first check gives up at its first try after 14 s.
  const int start = secondsOfLine("connect → \"Амстердам\"");
  const int gaveUp = secondsOfLine("no data on");
  EXPECT_GE(gaveUp - start, 14);
  EXPECT_LE(gaveUp - start, 17);
  // The server that passed the check after failover becomes the stored choice.
  EXPECT_EQ(prefs->getInt("awg_selected_server"), 2);
  EXPECT_EQ(host.count("connect"), 2);
  ASSERT_TRUE(waitFor([&] { return !screen->isVerifying() && !screen->isFlowRunning(); }));
  EXPECT_FALSE(shown("noDataCard"));
  EXPECT_EQ(text("vpnSubtitle"), "Трафик идёт через защищённый сервер");
}

TEST_F(ConnectFlow, StillNoDataAfterTheFailoverShowsTheHelpCard) {
  // Both servers are silenced: after one failover the flow stops and the help card is shown
  // instead of a third connect.
  silence({1, 2});
  open({serverJson(1, "Амстердам", 20), serverJson(2, "Франкфурт", 5)});
  tapPower();
  ASSERT_TRUE(
      advanceUntil([&] { return screen->hasNoData() && !screen->isFlowRunning(); }, seconds(45)));
  EXPECT_EQ(story(), (std::vector<std::string>{
                         "connect → \"Амстердам\" (id 1)",
                         "no data on \"Амстердам\" — failing over",
                         "connect → \"Франкфурт\" (id 2)",
                         "still no data after failover — surfaced to user",
                     }));
  EXPECT_TRUE(shown("noDataCard"));
  EXPECT_EQ(text("vpnSubtitle"), "Соединение есть, но данные не идут");
  EXPECT_EQ(host.count("connect"), 2);  // one failover, never a second

  // "Диагностика" on the card opens the troubleshooter.
  click("noDataDiagnostics");
  // Depth 1 means the diagnostics screen was pushed above the root.
  ASSERT_TRUE(waitFor([&] { return navigator->depth() == 1; }));
}

TEST_F(ConnectFlow, ADisconnectDuringTheCheckEndsTheFlowForGood) {
  silence({1});
  open({serverJson(1, "Амстердам", 20), serverJson(2, "Франкфурт", 5)});
  tapPower();
  ASSERT_TRUE(waitFor([&] { return screen->isVerifying(); }));
  // Four seconds is short of the 14 s give-up, so the disconnect lands mid-check.
  advance(seconds(4));
  ASSERT_EQ(screen->status(), "connected");
  tapPower();  // the button stays usable during the check: this disconnects
  ASSERT_TRUE(waitFor([&] { return host.status == "disconnected"; }));
  // Forty more seconds would cover the give-up and a failover if the flow were still alive.
  advance(seconds(40));
  EXPECT_EQ(host.count("connect"), 1);
  EXPECT_EQ(story(), (std::vector<std::string>{"connect → \"Амстердам\" (id 1)", "disconnect"}));
  EXPECT_FALSE(prefs->containsKey("awg_selected_server"));
  EXPECT_FALSE(screen->isVerifying());
  EXPECT_FALSE(screen->isFlowRunning());
  EXPECT_EQ(text("vpnTitle"), "Не защищено");
}

TEST_F(ConnectFlow, TheScreenGoingAwayDuringTheCheckEndsTheFlow) {
  silence({1});
  open({serverJson(1, "Амстердам", 20), serverJson(2, "Франкфурт", 5)});
  tapPower();
  ASSERT_TRUE(waitFor([&] { return screen->isVerifying(); }));
  advance(seconds(4));
  // A sign-out swaps the shell away; the tunnel keeps running under the sign-in screen.
  QPointer<VpnHomeScreen> gone(screen);
  navigator->setRoot(new QWidget);
  ASSERT_TRUE(waitFor([&] { return gone.isNull(); }));
  // The tunnel stays up and no failover runs once the screen is gone.
  advance(seconds(40));
  EXPECT_EQ(host.count("connect"), 1);
  EXPECT_EQ(host.status, "connected");
  EXPECT_EQ(story(), std::vector<std::string>{"connect → \"Амстердам\" (id 1)"});
  EXPECT_FALSE(prefs->containsKey("awg_selected_server"));
}

TEST_F(ConnectFlow, ANewChoiceDuringTheCheckStopsTheFailover) {
  // Servers 1 and 3 are both silent; the count staying at 2 after 40 s shows that neither the
  // check on 1 nor a check on 3 fails over.
  silence({1, 3});
  open(
      {serverJson(1, "Амстердам", 20), serverJson(2, "Франкфурт", 5), serverJson(3, "Алматы", 30)});
  tapPower();
  ASSERT_TRUE(waitFor([&] { return screen->isVerifying(); }));
  click("serverCard");
  ASSERT_TRUE(waitFor([&] { return find<QWidget>("serverRow_3") != nullptr; }));
  click("serverRow_3");
  ASSERT_TRUE(waitFor([&] { return host.count("connect") == 2; }));
  advance(seconds(40));
  EXPECT_EQ(host.count("connect"), 2);
  EXPECT_FALSE(logged("no data on \"Амстердам\" — failing over"));
  EXPECT_EQ(prefs->getInt("awg_selected_server"), 3);
}

TEST_F(ConnectFlow, APickWhileConnectingEndsConnectedToThePickedServer) {
  open({serverJson(1, "Амстердам", 20), serverJson(2, "Франкфурт", 5)});
  script.with([](BackendScript& b) {
    // The 1500 ms delay keeps the first configuration request out while the pick is made.
    b.configDelayMs = 1500;
    return 0;
  });
  tapPower();
  EXPECT_TRUE(screen->isBusy());
  EXPECT_EQ(text("vpnTitle"), "Подключение…");
  click("serverCard");
  ASSERT_TRUE(waitFor([&] { return find<QWidget>("serverRow_2") != nullptr; }));
  click("serverRow_2");
  // The screen keeps saying it connects while the first answer is still out.
  QTest::qWait(300);
  EXPECT_TRUE(screen->isBusy());
  EXPECT_EQ(text("vpnTitle"), "Подключение…");
  ASSERT_TRUE(waitFor([&] { return screen->status() == "connected" && !screen->isBusy(); }));
  // One tunnel start, with the picked server's configuration; the first answer started none.
  EXPECT_EQ(host.count("connect"), 1);
  ASSERT_EQ(host.confs.size(), 1u);
  // The stored configuration text carries the picked server's key line, proving the late first
  // answer never reached the host.
  EXPECT_NE(host.confs.back().find("PublicKey = p2\n"), std::string::npos) << host.confs.back();
  EXPECT_EQ(screen->selected()->id, 2);
  EXPECT_EQ(prefs->getInt("awg_selected_server"), 2);
  EXPECT_EQ(text("vpnTitle"), "Защищено");
  EXPECT_EQ(story(),
            (std::vector<std::string>{
                "connect → \"Амстердам\" (id 1)",
                "connect → \"Франкфурт\" (id 2)",
                "connect dropped: \"Амстердам\" superseded before its configuration arrived",
            }));
  EXPECT_EQ(overlays->count(), 0);
  EXPECT_TRUE(message().isEmpty());
}

// Holds the configuration answers of some servers until the test lets each go; the others are
// answered at once. Read on the server's thread, so every access is locked.
class ConfigGate {
 public:
  // An empty optional marks the server as held: its requests wait in answer() until release or
  // open.
  void hold(int64_t server) {
    std::lock_guard<std::mutex> lock(_mutex);
    _held[server] = std::nullopt;
  }
  // The held answer for `server` goes out as `answer`, or as the configuration when none.
  void release(int64_t server, std::optional<Route> answer = std::nullopt) {
    std::lock_guard<std::mutex> lock(_mutex);
    _held[server] = answer ? *answer : configAnswer(server);
    // Wakes every request waiting in answer(); each rechecks its own entry.
    _changed.notify_all();
  }
  // Every held answer goes out (the test is over, or failed half way).
  void open() {
    std::lock_guard<std::mutex> lock(_mutex);
    _open = true;
    _changed.notify_all();
  }
  // Counts requests seen per server, letting a test wait until a request is in flight before
  // acting.
  int arrived(int64_t server) {
    std::lock_guard<std::mutex> lock(_mutex);
    return _arrived[server];
  }

  // Called on the backend's thread; server_id must parse as a number, since std::stoll throws
  // otherwise.
  Route answer(const RecordedRequest& request) {
    const int64_t server = std::stoll(request.queryValue("server_id"));
    std::unique_lock<std::mutex> lock(_mutex);
    ++_arrived[server];
    auto held = _held.find(server);
    // Servers never held are answered at once with their configuration.
    if (held == _held.end()) return configAnswer(server);
    // The predicate guards against spurious wakeups; after 30 s, or after open() with no release,
    // value_or falls back to the configuration.
    _changed.wait_for(lock, std::chrono::seconds(30),
                      [&] { return _open || held->second.has_value(); });
    return held->second.value_or(configAnswer(server));
  }

 private:
  // The address is the id plus 2 in the last octet, so server 2 gets 10.66.0.4.
  static Route configAnswer(int64_t server) {
    return Route::json(200, {{"conf", configFor(server)},
                             {"endpoint", "127.0.0.1"},
                             {"ip", "10.66.0." + std::to_string(server + 2)}});
  }

  std::mutex _mutex;
  std::condition_variable _changed;
  std::map<int64_t, std::optional<Route>> _held;
  std::map<int64_t, int> _arrived;
  bool _open = false;
};

TEST_F(ConnectFlow, AConnectSupersededByAPickFailsWithoutAWord) {
  // Two orders of the same race: the first answer timing out, or failing with a 503, while the
  // picked server connects.
  struct Case {
    const char* name;
    // The first answer: none holds it past the client's time-out; else it goes out as this
    // once the picked server's request is out too, before the picked server is answered.
    std::optional<Route> firstAnswer;
  };
  const std::vector<Case> cases = {
      {"the first answer times out after the picked server connected", std::nullopt},
      {"the first answer fails before the picked server's arrives",
       Route::json(503, {{"detail", "Сервер на обслуживании"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture is reused across cases, so host, log and stored choice are reset each time.
    host = FakeHost();
    host.install(engine.localMessenger);
    LogStore::i().clear();
    test::runTask(prefs->remove("awg_selected_server"));
    // Shared ownership keeps the gate alive for the route lambda after the iteration ends.
    auto gate = std::make_shared<ConfigGate>();
    backend().on("GET", "/api/awg/me",
                 [gate](const RecordedRequest& request) { return gate->answer(request); });
    // Its destructor opens the gate on every way out of the iteration, including a failed ASSERT,
    // so no request is left waiting up to 30 s.
    struct Opener {
      std::shared_ptr<ConfigGate> gate;
      ~Opener() { gate->open(); }
    } opener{gate};
    gate->hold(1);
    // Server 2 is held only when the first answer is released by hand; otherwise it is answered at
    // once.
    if (c.firstAnswer) gate->hold(2);

    open({serverJson(1, "Амстердам", 20), serverJson(2, "Франкфурт", 5)});
    tapPower();
    // Picking only after the first request arrived guarantees that request is already out.
    ASSERT_TRUE(waitFor([&] { return gate->arrived(1) == 1; }));
    EXPECT_EQ(text("vpnTitle"), "Подключение…");
    click("serverCard");
    ASSERT_TRUE(waitFor([&] { return find<QWidget>("serverRow_2") != nullptr; }));
    click("serverRow_2");
    ASSERT_TRUE(waitFor([&] { return gate->arrived(2) == 1; }));
    if (c.firstAnswer) {
      gate->release(1, c.firstAnswer);
      // Three story lines mean the drop is logged; the short wait lets it settle before server 2
      // is answered.
      ASSERT_TRUE(waitFor([&] { return story().size() == 3; }));
      QTest::qWait(50);
      gate->release(2);
    }
    // Connected to the picked server, and the first connect has ended (its time-out included).
    ASSERT_TRUE(waitFor([&] { return screen->status() == "connected" && !screen->isBusy(); },
                        c.firstAnswer ? 8000 : 15000));
    ASSERT_EQ(host.confs.size(), 1u);
    EXPECT_NE(host.confs.back().find("PublicKey = p2\n"), std::string::npos);
    EXPECT_EQ(screen->selected()->id, 2);
    EXPECT_EQ(text("vpnTitle"), "Защищено");
    EXPECT_EQ(text("connIp"), "Внутренний IP: 10.66.0.4");
    EXPECT_FALSE(screen->isFlowRunning());
    // Nothing said, nothing asked; the log tells the first connect was dropped, not that it
    // failed.
    EXPECT_TRUE(message().isEmpty()) << message().toStdString();
    EXPECT_EQ(overlays->count(), 0);
    const std::vector<std::string> lines = story();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "connect → \"Амстердам\" (id 1)");
    EXPECT_EQ(lines[1], "connect → \"Франкфурт\" (id 2)");
    // Only the prefix is checked, since the reason after "superseded" differs between the two
    // cases.
    EXPECT_EQ(lines[2].rfind("connect dropped: \"Амстердам\" superseded", 0), 0u) << lines[2];
  }
}

// A 402 with a trial available leads to the free-day dialog, one trial request, then a second
// connect to the same server.
TEST_F(ConnectFlow, ASubscriptionWithAFreeDayActivatesItThenConnects) {
  script.with([](BackendScript& b) {
    b.configStatus = 402;
    b.configError = {{"detail", "Подписка закончилась. Вам доступен бесплатный день."}};
    b.subscription = {{"status", "expired"}, {"trial_available", true}};
    return 0;
  });
  open({serverJson(1, "Амстердам", 20)});
  // The tap waits until the subscription was fetched, since the dialog depends on trial_available.
  ASSERT_TRUE(waitFor([&] { return !backend().requestsTo("/api/subscription").empty(); }));
  QTest::qWait(30);
  tapPower();
  ASSERT_NE(dialogButton("Начать бесплатно"), nullptr);
  EXPECT_TRUE(overlayText().contains("Первый день — бесплатно"));
  pressDialog("Начать бесплатно");
  ASSERT_TRUE(waitFor([&] { return host.count("connect") == 1; }));
  EXPECT_EQ(backend().requestsTo("/api/subscription/trial").size(), 1u);
  EXPECT_EQ(story(), (std::vector<std::string>{
                         "connect → \"Амстердам\" (id 1)", "connect blocked: subscription required",
                         "free trial activated", "connect → \"Амстердам\" (id 1)"}));
  EXPECT_EQ(message(), "Пробный день активирован — подключаем");
}

TEST_F(ConnectFlow, APickWhileTheFreeDayIsActivatedConnectsToThePickedServer) {
  script.with([](BackendScript& b) {
    b.configStatus = 402;
    b.configError = {{"detail", "Подписка закончилась. Вам доступен бесплатный день."}};
    b.subscription = {{"status", "expired"}, {"trial_available", true}};
    // The slow trial answer keeps the screen busy while a server is picked.
    b.trialDelayMs = 1500;
    return 0;
  });
  open({serverJson(1, "Амстердам", 20), serverJson(2, "Франкфурт", 5)});
  ASSERT_TRUE(waitFor([&] { return !backend().requestsTo("/api/subscription").empty(); }));
  QTest::qWait(30);
  tapPower();
  pressDialog("Начать бесплатно");
  ASSERT_TRUE(waitFor([&] { return screen->isBusy(); }));
  EXPECT_EQ(text("vpnTitle"), "Подключение…");
  click("serverCard");
  ASSERT_TRUE(waitFor([&] { return find<QWidget>("serverRow_2") != nullptr; }));
  click("serverRow_2");
  ASSERT_TRUE(waitFor([&] { return screen->status() == "connected" && !screen->isBusy(); }));
  EXPECT_EQ(backend().requestsTo("/api/subscription/trial").size(), 1u);
  ASSERT_FALSE(host.confs.empty());
  EXPECT_NE(host.confs.back().find("PublicKey = p2\n"), std::string::npos) << host.confs.back();
  EXPECT_EQ(prefs->getInt("awg_selected_server"), 2);
  EXPECT_EQ(text("vpnTitle"), "Защищено");
}

// Without a trial, "Оформить" calls the screen's callback; depth 0 shows nothing was pushed.
TEST_F(ConnectFlow, ASubscriptionWithoutAFreeDayLeadsToTheSubscriptionTab) {
  script.with([](BackendScript& b) {
    b.configStatus = 402;
    b.configError = {{"detail", "Нужна активная подписка"}};
    b.subscription = {{"status", "expired"}, {"trial_available", false}};
    return 0;
  });
  open({serverJson(1, "Амстердам", 20)});
  tapPower();
  ASSERT_NE(dialogButton("Оформить"), nullptr);
  EXPECT_TRUE(overlayText().contains("Чтобы подключиться, оформите подписку. Это займёт минуту."));
  pressDialog("Оформить");
  ASSERT_TRUE(waitFor([&] { return subscriptionOpened == 1; }));
  EXPECT_EQ(navigator->depth(), 0);
}

// The 409 detail carries the devices list and the limit; three devices against a limit of 3 give
// "3 из 3".
TEST_F(ConnectFlow, AFullDeviceListShowsTheLimitAndOpensTheDevices) {
  json devices = json::array();
  for (int i = 0; i < 3; ++i) devices.push_back({{"device_id", "d" + std::to_string(i)}});
  script.with([&](BackendScript& b) {
    b.configStatus = 409;
    b.configError = {{"detail", {{"devices", devices}, {"limit", 3}}}};
    return 0;
  });
  open({serverJson(1, "Амстердам", 20)});
  tapPower();
  ASSERT_NE(dialogButton("Мои устройства"), nullptr);
  EXPECT_TRUE(overlayText().contains(
      "На аккаунте уже 3 из 3 устройств. Удалите одно в «Мои устройства», чтобы подключить "
      "это."));
  EXPECT_TRUE(logged("connect blocked: device limit 3"));
  pressDialog("Мои устройства");
  ASSERT_TRUE(waitFor([&] { return navigator->depth() == 1; }));
  EXPECT_NE(qobject_cast<DevicesScreen*>(navigator->top()), nullptr);
  EXPECT_EQ(screen->isBusy(), false);
}

TEST_F(ConnectFlow, AHostFailureShowsTheChannelError) {
  // The pair's first part goes into the log with the second; the message shows only the second.
  host.connectError = std::make_pair(std::string("StartService failed (1053)"),
                                     std::string("tunnel connect failed"));
  open({serverJson(1, "Амстердам", 20)});
  tapPower();
  ASSERT_TRUE(waitFor(
      [&] { return logged("connect error: StartService failed (1053) tunnel connect failed"); }));
  ASSERT_TRUE(
      waitFor([&] { return message() == "Не удалось подключиться: tunnel connect failed"; }));
  EXPECT_FALSE(screen->isBusy());
  EXPECT_FALSE(screen->isFlowRunning());
  EXPECT_EQ(text("vpnTitle"), "Не защищено");

  // "approval_required" with empty text leads to a dialog instead of a message.
  host.connectError = std::make_pair(std::string("approval_required"), std::string());
  tapPower();
  ASSERT_NE(dialogButton("Понятно"), nullptr);
  EXPECT_TRUE(overlayText().contains("Разрешите расширение"));
}

// A backend error's detail text is shown in the bar and logged after "connect error:".
TEST_F(ConnectFlow, AnotherBackendFailureShowsItsText) {
  script.with([](BackendScript& b) {
    b.configStatus = 503;
    b.configError = {{"detail", "Сервер на обслуживании"}};
    return 0;
  });
  open({serverJson(1, "Амстердам", 20)});
  tapPower();
  ASSERT_TRUE(
      waitFor([&] { return message() == "Не удалось подключиться: Сервер на обслуживании"; }));
  EXPECT_TRUE(logged("connect error: Сервер на обслуживании"));
}

}  // namespace
}  // namespace kivo::hometest
