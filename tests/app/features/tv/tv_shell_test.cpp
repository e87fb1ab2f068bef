/*
 * Tests the TV main shell on the home harness. Each test sets the host's tunnel status and the
 * backend's server list or config replies, signs in, and opens the shell as the root of the TV
 * window. Remote keys go to whichever widget has the focus, so the tests check focus order as well
 * as state across the power button, server tiles, dialogs and sign-out. Config requests are read
 * from the backend's record of /api/awg/me calls, and tunnel actions from the host's call counts.
 */
#include "app/features/tv/tv_shell.h"
#include "app/features/tv/tv_controls.h"
#include "tests/app/features/tv/tv_harness.h"

namespace kivo::tvtest {
namespace {

class TvShellTest : public TvHarness {
 protected:
  // Sets the host status and two servers (ids 1 and 2) before signing in, then waits until the
  // shell has loaded both servers and reports that status. Looping tests call it again for each
  // case.
  TvShell* open(const std::string& hostStatus = "disconnected") {
    host.status = hostStatus;
    script.with([](BackendScript& b) {
      b.servers = json::array({serverJson(1, "Амстердам", 10), serverJson(2, "Франкфурт", 20)});
      return 0;
    });
    signIn();
    openTvWindow();
    auto* shell = setRoot(new TvShell(*ctx));
    EXPECT_TRUE(
        waitFor([&] { return shell->servers().size() == 2 && shell->status() == hostStatus; }));
    return shell;
  }
  // Collects the server_id query value of each recorded config request, in order, so a test can
  // see which server each connect asked for.
  std::vector<std::string> configuredServers() {
    std::vector<std::string> out;
    for (const auto& r : backend().requestsTo("/api/awg/me"))
      out.push_back(r.queryValue("server_id"));
    return out;
  }
};

TEST_F(TvShellTest, PowerKeyConnectsAndDisconnects) {
  TvShell* shell = open();
  EXPECT_EQ(focused(), "tvPower");
  EXPECT_EQ(text("tvStatusTitle"), "Не защищено");
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return shell->status() == "connected" && !shell->isBusy(); }));
  EXPECT_EQ(text("tvStatusTitle"), "Защищено");
  EXPECT_EQ(configuredServers(), std::vector<std::string>{"1"});
  EXPECT_EQ(find<tv::TvServerTile>("tvServer_1")->subtitle(), "127.0.0.1");
  EXPECT_TRUE(shown("tvConnInfo"));
  // One fake tick makes the shell read traffic counters; the harness host's values format as 4.0
  // KB received and 1.0 KB sent.
  clock.advance(std::chrono::milliseconds(3000));
  ASSERT_TRUE(waitFor([&] { return text("tvConnRx") == "4.0 КБ"; }));
  EXPECT_EQ(text("tvConnTx"), "1.0 КБ");
  EXPECT_EQ(focused(), "tvPower");
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return shell->status() == "disconnected" && !shell->isBusy(); }));
  EXPECT_EQ(host.count("disconnect"), 1);
  EXPECT_FALSE(shown("tvConnInfo"));
  // The tile's subtitle is cleared again once the tunnel is down.
  EXPECT_TRUE(find<tv::TvServerTile>("tvServer_1")->subtitle().isEmpty());
}

TEST_F(TvShellTest, AReassertingTunnelCountsAsConnecting) {
  // Both statuses are checked; reasserting must show exactly what connecting shows.
  for (const char* status : {"connecting", "reasserting"}) {
    SCOPED_TRACE(status);
    open(status);
    EXPECT_TRUE(find<tv::TvPowerButton>("tvPower")->isConnecting());
    EXPECT_EQ(text("tvStatusTitle"), "Подключение…");
    EXPECT_FALSE(shown("tvConnInfo"));
    // Return on the power button does nothing while the tunnel is connecting.
    key(Qt::Key_Return);  // inert while connecting
    QTest::qWait(50);
    EXPECT_EQ(host.count("connect"), 0);
    EXPECT_EQ(host.count("disconnect"), 0);
  }
}

TEST_F(TvShellTest, TileWhileDisconnectedOnlyStoresTheChoice) {
  TvShell* shell = open();
  // Right from the power button lands on tile 2; Up and Down then move between the two tiles.
  key(Qt::Key_Right);  // the tile nearest the button
  EXPECT_EQ(focused(), "tvServer_2");
  key(Qt::Key_Up);
  EXPECT_EQ(focused(), "tvServer_1");
  key(Qt::Key_Down);
  EXPECT_EQ(focused(), "tvServer_2");
  key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return shell->selected()->id == 2; }));
  EXPECT_EQ(prefs->getInt("awg_selected_server"), 2);
  EXPECT_TRUE(find<tv::TvServerTile>("tvServer_2")->isSelected());
  QTest::qWait(50);
  // Choosing a tile while disconnected sends no config request and no connect.
  EXPECT_TRUE(configuredServers().empty());
  EXPECT_EQ(host.count("connect"), 0);
}

TEST_F(TvShellTest, TileWhileConnectedRequestsTheNewServer) {
  // Saves server 1 first, so the click on tile 2 is a real change.
  test::runTask(prefs->setInt("awg_selected_server", 1));
  TvShell* shell = open("connected");
  click("tvServer_2");
  ASSERT_TRUE(waitFor([&] { return host.count("connect") == 1 && !shell->isBusy(); }));
  EXPECT_EQ(configuredServers(), std::vector<std::string>{"2"});
  EXPECT_EQ(host.count("disconnect"), 0);  // moved without a disconnect first
  EXPECT_EQ(text("tvStatusTitle"), "Защищено");
  EXPECT_EQ(prefs->getInt("awg_selected_server"), 2);
}

TEST_F(TvShellTest, SavedServerMissingFromTheListSelectsTheFirst) {
  // 99 is not among ids 1 and 2, so the shell falls back to the first server in the list.
  test::runTask(prefs->setInt("awg_selected_server", 99));
  TvShell* shell = open();
  EXPECT_EQ(shell->selected()->id, 1);
  EXPECT_TRUE(find<tv::TvServerTile>("tvServer_1")->isSelected());
}

TEST_F(TvShellTest, ConnectFailuresOpenOneButtonDialogs) {
  struct Case {
    int status;
    json body;
    QString title;
    QString text;
  };
  // 402 shows the subscription dialog; 409 with two devices and a limit of 2 gives the text "2 из
  // 2"; 500 shows the backend's detail under a generic title.
  const std::vector<Case> cases = {
      {402,
       {{"detail", "Нужна подписка"}},
       "Нужна подписка",
       "Оформите подписку в приложении Kivo"},
      {409,
       {{"detail", "Лимит"},
        {"devices", json::array({{{"device_id", "a"}}, {{"device_id", "b"}}})},
        {"limit", 2}},
       "Лимит устройств",
       "На аккаунте уже 2 из 2 устройств."},
      {500, {{"detail", "Сервер перегружен"}}, "Не удалось подключиться", "Сервер перегружен"},
  };
  for (const auto& c : cases) {
    script.with([&](BackendScript& b) {
      b.configStatus = c.status;
      b.configError = c.body;
      return 0;
    });
    TvShell* shell = open();
    key(Qt::Key_Return);
    ASSERT_NE(dialogButton("Понятно"), nullptr) << c.status;
    EXPECT_TRUE(overlayText().contains(c.title)) << overlayText().toStdString();
    EXPECT_TRUE(overlayText().contains(c.text)) << overlayText().toStdString();
    ASSERT_TRUE(waitFor([&] { return !shell->isBusy(); }));
    EXPECT_EQ(host.count("connect"), 0);
    // Return sent to the overlay closes it, as the remote's OK would.
    QTest::keyClick(topOverlay(), Qt::Key_Return);  // the remote's OK closes it
    ASSERT_TRUE(waitFor([&] { return topOverlay() == nullptr; })) << c.status;
  }
}

TEST_F(TvShellTest, EveryOkKeyOfTheRemotePressesTheFocusedDialogButton) {
  script.with([&](BackendScript& b) {
    b.configStatus = 500;
    b.configError = {{"detail", "Сервер перегружен"}};
    return 0;
  });
  TvShell* shell = open();
  // Each OK key must press the focused "ok" button. Focus then returns to the power button, so the
  // next loop's Return reaches it again.
  for (int ok : {Qt::Key_Select, Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
    key(Qt::Key_Return);  // the power button
    ASSERT_NE(dialogButton("Понятно"), nullptr) << ok;
    ASSERT_TRUE(waitFor([&] { return !shell->isBusy(); }));
    EXPECT_EQ(focused(), "ok") << ok;
    key(ok);
    ASSERT_TRUE(waitFor([&] { return topOverlay() == nullptr; })) << ok;
    ASSERT_TRUE(waitFor([&] { return focused() == "tvPower"; })) << focused().toStdString();
  }
}

TEST_F(TvShellTest, TheSignOutQuestionOpensOnItsCancellingChoice) {
  open("connected");
  click("tvLogout");
  ASSERT_NE(dialogButton("Отмена"), nullptr);
  // Focus starts on Cancel, so a stray OK closes the question without signing out.
  EXPECT_EQ(focused(), "cancel");
  key(Qt::Key_Return);  // one stray OK
  ASSERT_TRUE(waitFor([&] { return topOverlay() == nullptr; }));
  QTest::qWait(50);
  EXPECT_EQ(host.count("disconnect"), 0);
  EXPECT_TRUE(container->read(authProvider));
}

TEST_F(TvShellTest, FailedServerListCanBeFetchedAgain) {
  // The server list route answers 500 before the shell opens, so the shell shows its empty state
  // with the retry hint.
  backend().on("GET", "/api/awg/servers", Route::json(500, {{"detail", "Ошибка"}}));
  signIn();
  openTvWindow();
  auto* shell = setRoot(new TvShell(*ctx));
  ASSERT_TRUE(waitFor([&] { return shown("tvServersRetryHint"); }));
  EXPECT_TRUE(shown("tvServersEmpty"));
  // Installs the scripted backend routes and the TV sign-in routes again, so the retry reaches a
  // working server list.
  routeBackend(script);
  routeTvSignIn();
  script.with([](BackendScript& b) {
    b.servers = json::array({serverJson(7, "Хельсинки", 5)});
    return 0;
  });
  click("tvServersEmpty");
  ASSERT_TRUE(waitFor([&] { return shell->servers().size() == 1; }));
  EXPECT_TRUE(shown("tvServer_7"));
  EXPECT_FALSE(shown("tvServersEmpty"));
}

TEST_F(TvShellTest, ConfirmedSignOutDisconnectsThenSignsOut) {
  open("connected");
  int disconnectsWhenSignedOut = -1;
  // Records the disconnect count at the moment auth turns false; a value of 1 shows the tunnel was
  // disconnected before sign-out. The returned subscription keeps the listener alive.
  auto subscription = container->listen(authProvider, [&](const bool& signedIn) {
    if (!signedIn) disconnectsWhenSignedOut = host.count("disconnect");
  });
  click("tvLogout");
  pressDialog("Выйти");
  ASSERT_TRUE(waitFor([&] { return disconnectsWhenSignedOut >= 0; }));
  EXPECT_EQ(disconnectsWhenSignedOut, 1);
  EXPECT_FALSE(tokens->token().has_value());
}

TEST_F(TvShellTest, CancelledSignOutLeavesTunnelAndSignIn) {
  open("connected");
  click("tvLogout");
  pressDialog("Отмена");
  ASSERT_TRUE(waitFor([&] { return topOverlay() == nullptr; }));
  QTest::qWait(50);
  EXPECT_EQ(host.count("disconnect"), 0);
  EXPECT_TRUE(container->read(authProvider));
}

TEST_F(TvShellTest, HeaderShowsNameAndSubscription) {
  struct Case {
    json account;
    QString name;
    QString letter;
  };
  // The username wins if present; otherwise the name is the part of the email before "@", or the
  // whole email when it has no "@"; with neither, a fixed label is shown. The avatar letter is the
  // name's first character in upper case.
  const std::vector<Case> cases = {
      {{{"tg_id", 1}, {"username", "ivan"}, {"email", "x@y.z"}}, "ivan", "I"},
      {{{"tg_id", 1}, {"email", "olga@example.com"}}, "olga", "O"},
      {{{"tg_id", 1}, {"email", "noatsign"}}, "noatsign", "N"},
      {{{"tg_id", 1}}, "Аккаунт", "А"},
  };
  for (const auto& c : cases) {
    // Replaces the account route for each case before the shell opens.
    backend().on("GET", "/api/auth/me", Route::json(200, c.account));
    open();
    ASSERT_TRUE(waitFor([&] { return text("tvAccountName") == c.name; }))
        << text("tvAccountName").toStdString();
    EXPECT_EQ(find<QLabel>("tvAvatar")->text(), c.letter);
    ASSERT_TRUE(waitFor([&] { return text("tvSubscription") == "Подписка активна"; }));
  }
}

}  // namespace
}  // namespace kivo::tvtest
