#include "app/features/vpn/vpn_home_screen.h"

#include <QScrollArea>
#include <QScrollBar>

#include <string>

#include "app/core/format/format.h"
#include "app/features/vpn/server_sheet.h"
#include "tests/support/harness/home_harness.h"
#include "tests/support/screen/focus_probe.h"

namespace kivo::hometest {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

class VpnHome : public ScreenHarness {
 protected:
  VpnHomeScreen* open(std::vector<Override> extra = {}) {
    openWindow(std::move(extra));
    screen = setRoot(new VpnHomeScreen(*ctx, [this] { ++subscriptionOpened; }));
    return screen;
  }
  void serveServers(json servers) {
    script.with([&](BackendScript& b) {
      b.servers = std::move(servers);
      return 0;
    });
  }

  QWidget* focused() const { return window->focusWidget(); }
  static std::string name(const QWidget* w) {
    return w ? w->objectName().toStdString() : std::string("<none>");
  }
  struct Stop {
    QWidget* widget;
    bool ring;  // shown when Tab reached it
  };
  static std::vector<std::string> names(const std::vector<Stop>& stops) {
    std::vector<std::string> out;
    for (const Stop& stop : stops) out.push_back(name(stop.widget));
    return out;
  }
  // Lets whatever moves after a change (a sheet coming up, the power button's halo) come to rest.
  static void settle() { QTest::qWait(400); }
  // The Tab stops once round from the focus, in order.
  std::vector<Stop> tabRound() {
    std::vector<Stop> stops;
    for (int i = 0; i < 40; ++i) {
      QTest::keyClick(focused() ? focused() : window.get(), Qt::Key_Tab);
      QWidget* now = focused();
      const bool again = std::any_of(stops.begin(), stops.end(),
                                     [now](const Stop& stop) { return stop.widget == now; });
      if (now == nullptr || again) break;
      stops.push_back({now, showsRing(now)});
    }
    return stops;
  }
  // Tab, once at least, until `target` holds the focus.
  void tabTo(const char* target) {
    for (int i = 0; i < 40; ++i) {
      QTest::keyClick(focused() ? focused() : window.get(), Qt::Key_Tab);
      if (focused() == find<QWidget>(target)) break;
    }
    ASSERT_EQ(name(focused()), target);
  }
  bool showsRing(QWidget* control) {
    return test::FocusProbe::heldPixels(control, window.get()) >= test::FocusProbe::kVisiblePixels;
  }
  bool showsNoRing(QWidget* control) {
    return test::FocusProbe::heldPixels(control, window.get()) < 8;
  }

  VpnHomeScreen* screen = nullptr;
  int subscriptionOpened = 0;
};

TEST_F(VpnHome, ASavedServerMissingFromTheListSelectsTheFirstAndStoresNothing) {
  serveServers({serverJson(1, "Амстердам", 12), serverJson(2, "Франкфурт", 30)});
  test::runTask(prefs->setInt("awg_selected_server", 99));
  open();
  ASSERT_TRUE(waitFor([&] { return text("serverName") == "Амстердам"; }));
  EXPECT_EQ(text("serverSubtitle"), "Свободен · 12 онлайн");
  EXPECT_FALSE(shown("serverAutoTag"));  // no preference: automatic choice off
  EXPECT_EQ(prefs->getInt("awg_selected_server"), 99);

  // A saved id that is in the list wins over the first server.
  test::runTask(prefs->setInt("awg_selected_server", 2));
  open();
  ASSERT_TRUE(waitFor([&] { return text("serverName") == "Франкфурт"; }));
}

TEST_F(VpnHome, OnlyServersWithAnEndpointArePingedAndEachAnswerIsKept) {
  serveServers({serverJson(1, "Амстердам", 12, "ok", true), serverJson(2, "Франкфурт", 30)});
  open();
  // The loopback refuses or answers on 443, 80 and 22; either way the run ends with an entry.
  ASSERT_TRUE(waitFor([&] { return screen->pings().count(1) == 1; }));
  EXPECT_EQ(screen->pings().count(2), 0u);
  const std::optional<int64_t> ping = screen->pings().at(1);
  click("serverCard");
  ASSERT_TRUE(waitFor([&] { return find<ServerSheet>("serverSheet") != nullptr; }));
  EXPECT_EQ(find<QLabel>("serverRowPing_1") != nullptr, ping.has_value());
  EXPECT_EQ(find<QLabel>("serverRowPing_2"), nullptr);
}

TEST_F(VpnHome, ATunnelAlreadyUpAtStartCountsFromTheFirstPoll) {
  serveServers({serverJson(1, "Амстердам", 12)});
  host.status = "connected";
  open();
  EXPECT_EQ(logLines("VPN"), std::vector<std::string>{"status: disconnected → connected"});
  EXPECT_EQ(text("vpnTitle"), "Защищено");
  EXPECT_EQ(text("vpnSubtitle"), "Трафик идёт через защищённый сервер");
  EXPECT_TRUE(shown("connInfoCard"));
  EXPECT_EQ(text("connTime"), "00:00:00");
  EXPECT_EQ(text("connRx"), "4.0 КБ");
  EXPECT_EQ(text("connTx"), "1.0 КБ");
  EXPECT_FALSE(shown("connIp"));  // no address before a connect of this screen

  host.stats = {3 * 1024 * 1024, 2048};
  advance(milliseconds(3000));
  EXPECT_EQ(text("connTime"), "00:00:03");
  EXPECT_EQ(text("connRx"), "3.0 МБ");

  // The tunnel goes down behind the screen's back: clock and counters reset.
  host.status = "disconnected";
  advance(milliseconds(2000));
  EXPECT_EQ(text("vpnTitle"), "Не защищено");
  EXPECT_FALSE(shown("connInfoCard"));
  EXPECT_EQ(logLines("VPN").back(), "status: connected → disconnected");
}

TEST_F(VpnHome, TheTrialBannerShowsInTheLastSixHoursOnly) {
  struct Case {
    qint64 secondsLeft;
    std::string tariff;
    bool shown;
  };
  const std::vector<Case> cases = {
      {6 * 3600, "trial", true}, {6 * 3600 + 1, "trial", false},
      {3600, "trial", true},     {-1, "trial", false},
      {0, "trial", false},       {3600, "month", false},
  };
  for (const auto& c : cases) {
    Subscription sub;
    sub.status = "active";
    sub.tariffId = c.tariff;
    sub.expire = clock.now().addSecs(c.secondsLeft);
    sub.daysLeft = 1;
    sub.usedTraffic = 1536;
    open({subscriptionProvider.overrideWith(
        [sub](Ref) -> QCoro::Task<Subscription> { co_return sub; })});
    ASSERT_TRUE(waitFor([&] { return text("usageBytes") == "1.5 КБ"; }));
    EXPECT_EQ(shown("trialBanner"), c.shown) << c.secondsLeft << " " << c.tariff;
    if (c.shown && c.secondsLeft == 6 * 3600) {
      EXPECT_EQ(text("trialBannerTitle"), "Пробный период заканчивается через 6 часов");
    }
  }
}

TEST_F(VpnHome, AFailedServerListIsFetchedAgainOnATap) {
  open();
  // The empty answer lands first: a tap while the list is still loading is ignored.
  ASSERT_TRUE(waitFor([&] {
    return !backend().requestsTo("/api/awg/servers").empty() && !screen->isLoadingServers();
  }));
  EXPECT_EQ(text("serverName"), "Выбор сервера");
  EXPECT_FALSE(shown("serverSubtitle"));

  serveServers({serverJson(1, "Амстердам", 12)});
  click("serverCard");
  ASSERT_TRUE(waitFor([&] { return text("serverName") == "Амстердам"; }));
  EXPECT_EQ(overlays->count(), 0);  // the tap only fetched the list

  // F5 fetches it again too.
  serveServers({serverJson(1, "Амстердам", 14)});
  QTest::keyClick(screen, Qt::Key_F5);
  ASSERT_TRUE(waitFor([&] { return text("serverSubtitle") == "Свободен · 14 онлайн"; }));
}

TEST_F(VpnHome, ALongListIsPingedWholeAndItsSheetMakesRowsAsTheyAreScrolledTo) {
  constexpr int kServers = 150;
  json servers = json::array();
  for (int id = 1; id <= kServers; ++id) {
    servers.push_back(serverJson(id, "Сервер " + std::to_string(id), id, "ok", true));
  }
  serveServers(servers);
  open();
  ASSERT_TRUE(waitFor([&] { return text("serverName") == "Сервер 1"; }));
  // Every server is pinged, a bounded number at a time.
  ASSERT_TRUE(waitFor([&] { return screen->pings().size() == kServers; }, 30000));

  click("serverCard");
  ServerSheet* sheet = nullptr;
  ASSERT_TRUE(waitFor([&] { return (sheet = find<ServerSheet>("serverSheet")) != nullptr; }));
  EXPECT_EQ(sheet->rowsBuilt(), ServerSheet::kRowBatch);
  EXPECT_NE(find<QWidget>("serverRow_1"), nullptr);
  EXPECT_EQ(sheet->findChild<QWidget*>("serverRow_" + QString::number(kServers)), nullptr);

  // Tab walks the rows past the first screenful, and the sheet scrolls to each.
  auto* scroll = sheet->findChild<QScrollArea*>("sheetScroll");
  ASSERT_EQ(name(focused()), "serverRow_1");
  for (int i = 0; i < ServerSheet::kRowBatch + 4; ++i) {
    QTest::keyClick(focused(), Qt::Key_Tab);
    QApplication::processEvents();
  }
  QWidget* row = focused();
  ASSERT_EQ(name(row), "serverRow_" + std::to_string(ServerSheet::kRowBatch + 5));
  const QRect inView(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
  EXPECT_TRUE(scroll->viewport()->rect().contains(inView));

  // Scrolling towards the end makes the next rows before they are reached.
  auto* bar = sheet->findChild<QScrollArea*>("sheetScroll")->verticalScrollBar();
  ASSERT_TRUE(waitFor([&] {
    bar->setValue(bar->maximum());
    return sheet->rowsBuilt() == kServers && shown("serverRow_" + QString::number(kServers));
  }));
  EXPECT_EQ(text("serverRowLoad_" + QString::number(kServers)), "Свободен · 150 онлайн");
  click("serverRow_" + QString::number(kServers));
  ASSERT_TRUE(waitFor([&] { return text("serverName") == "Сервер 150"; }));
  EXPECT_EQ(prefs->getInt("awg_selected_server"), kServers);
}

TEST_F(VpnHome, TheServerSheetListsLoadsAndReconnectsOnAChoiceWhileConnected) {
  serveServers({serverJson(1, "Амстердам", 12, "ok"), serverJson(2, "Хельсинки", 941, "overloaded"),
                serverJson(3, "Алматы", std::nullopt, "unknown")});
  open();
  ASSERT_TRUE(waitFor([&] { return text("serverName") == "Амстердам"; }));
  click("serverCard");
  ASSERT_TRUE(waitFor([&] { return find<ServerSheet>("serverSheet") != nullptr; }));
  EXPECT_EQ(text("serverRowLoad_1"), "Свободен · 12 онлайн");
  EXPECT_EQ(text("serverRowLoad_2"), "Перегружен · 941 онлайн");
  EXPECT_EQ(find<QLabel>("serverRowLoad_3"), nullptr);
  EXPECT_NE(find<QWidget>("serverRowCheck_1"), nullptr);
  EXPECT_EQ(find<QWidget>("serverRowCheck_2"), nullptr);

  host.status = "connected";
  advance(milliseconds(2000));
  click("serverRow_3");
  ASSERT_TRUE(waitFor([&] { return host.count("connect") == 1; }));
  EXPECT_EQ(text("serverName"), "Алматы");
  EXPECT_EQ(prefs->getInt("awg_selected_server"), 3);
  EXPECT_TRUE(logged("connect → \"Алматы\" (id 3)"));
  EXPECT_EQ(backend().requestsTo("/api/awg/me").back().queryValue("server_id"), "3");
  // A reconnect from the sheet runs no data check.
  EXPECT_FALSE(screen->isVerifying());
}

TEST_F(VpnHome, EveryTabStopOfTheTabAndOfTheServerSheetShowsTheRing) {
  serveServers({serverJson(1, "Амстердам", 12, "ok"), serverJson(2, "Хельсинки", 941, "overloaded"),
                serverJson(3, "Алматы", std::nullopt, "unknown")});
  open();
  ASSERT_TRUE(waitFor([&] { return text("serverName") == "Амстердам"; }));
  const std::vector<Stop> stops = tabRound();
  EXPECT_EQ(names(stops), (std::vector<std::string>{"powerButton", "serverCard"}));
  for (const Stop& stop : stops) EXPECT_TRUE(stop.ring) << name(stop.widget);

  // Enter on the card opens the sheet; Tab goes round the switch and the rows only.
  tabTo("serverCard");
  QTest::keyClick(find<QWidget>("serverCard"), Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return find<ServerSheet>("serverSheet") != nullptr; }));
  settle();
  // The sheet's first stop holds the focus; a keyboard user sees it.
  ASSERT_NE(focused(), nullptr);
  EXPECT_TRUE(showsRing(focused())) << name(focused());
  const std::vector<Stop> sheetStops = tabRound();
  std::vector<std::string> sheetNames = names(sheetStops);
  std::sort(sheetNames.begin(), sheetNames.end());
  EXPECT_EQ(sheetNames,
            (std::vector<std::string>{"autoSwitch", "serverRow_1", "serverRow_2", "serverRow_3"}));
  for (const Stop& stop : sheetStops) EXPECT_TRUE(stop.ring) << name(stop.widget);
  // The row that shows the focus is the one Enter picks.
  tabTo("serverRow_2");
  QTest::keyClick(find<QWidget>("serverRow_2"), Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return text("serverName") == "Хельсинки"; }));
  // Back on the card the keyboard left for the sheet: its ring is back.
  ASSERT_TRUE(waitFor([&] { return focused() == find<QWidget>("serverCard"); }));
  EXPECT_TRUE(showsRing(focused()));
}

TEST_F(VpnHome, ClicksAndClosingOverlaysLeaveNoRingBehind) {
  test::runTask(prefs->remove("vpn_primed_v1"));
  serveServers({serverJson(1, "Амстердам", 12), serverJson(2, "Франкфурт", 30)});
  open();
  ASSERT_TRUE(waitFor([&] { return text("serverName") == "Амстердам"; }));
  // The permission dialog, accepted with a click; the button then goes inert while connecting
  // and gets its focus back.
  click("powerButton");
  QAbstractButton* accept = dialogButton("Продолжить");
  ASSERT_NE(accept, nullptr);
  click(accept);
  ASSERT_TRUE(waitFor([&] { return screen->status() == "connected" && !screen->isBusy(); }));
  settle();
  ASSERT_NE(focused(), nullptr);
  EXPECT_TRUE(showsNoRing(focused())) << name(focused()) << " after the dialog closed";

  // The server sheet, opened and closed with clicks.
  click("serverCard");
  ASSERT_TRUE(waitFor([&] { return find<QWidget>("serverRow_2") != nullptr; }));
  settle();
  click("serverRow_2");
  ASSERT_TRUE(waitFor([&] { return overlays->count() == 0 && text("serverName") == "Франкфурт"; }));
  settle();
  ASSERT_EQ(focused(), find<QWidget>("serverCard"));
  EXPECT_TRUE(showsNoRing(focused())) << "the card after its sheet closed";

  // Opened with Enter, closed with a click: the click is the last word.
  tabTo("serverCard");
  ASSERT_TRUE(showsRing(focused()));
  QTest::keyClick(focused(), Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return find<QWidget>("serverRow_1") != nullptr; }));
  settle();
  click("serverRow_1");
  ASSERT_TRUE(waitFor([&] { return overlays->count() == 0 && text("serverName") == "Амстердам"; }));
  settle();
  ASSERT_EQ(focused(), find<QWidget>("serverCard"));
  EXPECT_TRUE(showsNoRing(focused())) << "the card after a sheet closed by a click";
}

TEST_F(VpnHome, TheAutomaticSwitchClosesTheSheetAndStoresTheChoice) {
  serveServers({serverJson(1, "Амстердам", 40), serverJson(2, "Франкфурт", 3)});
  open();
  ASSERT_TRUE(waitFor([&] { return text("serverName") == "Амстердам"; }));
  click("serverCard");
  ASSERT_TRUE(waitFor([&] { return find<QAbstractButton>("autoSwitch") != nullptr; }));
  find<QAbstractButton>("autoSwitch")->click();
  ASSERT_TRUE(waitFor([&] { return overlays->count() == 0 && shown("serverAutoTag"); }));
  EXPECT_EQ(prefs->getBool("awg_auto_server"), true);
  // Disconnected: nothing changes until the next connect.
  EXPECT_EQ(text("serverName"), "Амстердам");
  EXPECT_EQ(host.count("connect"), 0);
}

}  // namespace
}  // namespace kivo::hometest
