/*
 * Tests for the settings page. openSettings signs in as "active", puts a blank root under the
 * navigator and pushes a SettingsScreen onto it, optionally waiting for the account provider.
 * accountIs replaces the account with a fixed one, or with one that never finishes loading. The
 * tests read the page's widgets, its message and the update check's busy state (the flag plus a
 * visible spinner), and they read the backend's request log. The sign-out test instead runs the
 * whole KivoApp and follows the flow from the shell.
 */
#include "app/features/settings/settings_screen.h"

#include <QLabel>

#include "app/core/flows/auth_controller.h"
#include "app/core/flows/update_flow.h"
#include "app/core/state/time_source.h"
#include "app/core/widgets/elided_label.h"
#include "app/core/widgets/toggle_switch.h"
#include "app/features/devices/devices_screen.h"
#include "app/features/settings/split_tunnel_screen.h"
#include "app/features/shell/main_shell.h"
#include "app/features/support/diagnostics_report_screen.h"
#include "app/kivo_app.h"
#include "tests/support/harness/settings_fixture.h"
#include "tests/support/harness/tunnel_stand_in.h"
#include "tests/support/screen/focus_probe.h"
#include "tests/support/screen/page_width.h"

namespace kivo::settingstest {
namespace {

// The route the update check asks for the latest build; one test delays it and another counts its
// requests.
const char* const kLatestRoute = "/api/app/windows-latest";

class SettingsScreenTest : public SettingsFixture {
 protected:
  // Pass waitForAccount false to see the page before the account arrives. The push task is kept in
  // pushed rather than dropped.
  SettingsScreen* openSettings(UpdateSetup setup = {}, std::vector<Override> extra = {},
                               bool waitForAccount = true) {
    open("active", std::move(setup), std::move(extra));
    ctx = std::make_unique<AppContext>(h().context());
    h().navigator().setRoot(new QWidget);
    page = new SettingsScreen(*ctx);
    pushed.emplace(h().navigator().push(page));
    h().flush();
    if (waitForAccount) {
      EXPECT_TRUE(waitUntil([&] { return h().container().read(accountProvider).hasValue(); }));
      h().flush();
    }
    return page;
  }
  // Scrolls the page so that `name` is in view, then clicks it.
  bool tap(const char* name) { return h().clickInView(QString::fromLatin1(name)); }
  // page is a QPointer, so this reads an empty message once the page has been deleted instead of
  // touching a dead widget.
  QString pageMessage() const { return page ? messageOn(page) : QString(); }
  // Busy requires both the page's flag and a visible spinner, so a spinner left showing after the
  // check, or a check without a spinner, both fail.
  bool updateBusy() const {
    auto* spinner = find("updateRowSpinner");
    return page && page->isCheckingUpdate() && spinner && spinner->isVisible();
  }
  // Taps the update row and waits for the check to end (or an overlay to open).
  void checkForUpdate() {
    ASSERT_TRUE(tap("updateRow"));
    // The wait also ends when an overlay opens, because an update offer keeps the check running
    // until it is answered.
    ASSERT_TRUE(waitUntil([&] { return !page->isCheckingUpdate() || top() != nullptr; }));
    h().flush();
  }

  std::unique_ptr<AppContext> ctx;
  QPointer<SettingsScreen> page;
  std::optional<QCoro::Task<std::optional<std::any>>> pushed;
};

Override accountIs(std::optional<Account> account) {
  return accountProvider.overrideWith([account](Ref) -> QCoro::Task<Account> {
    if (!account) {
      // Loading for as long as the test runs: its clock never gets this far.
      co_await TimeSource::current().sleepFor(std::chrono::minutes(5));
    }
    // Reached with no account only after the five-minute sleep, which the tests never see.
    Account copy = account.value_or(Account{});
    co_return copy;
  });
}

// Every account made here shares tgId 42; only the user name and e-mail vary.
Account accountOf(std::optional<std::string> username, std::optional<std::string> email) {
  Account a;
  a.tgId = 42;
  a.username = std::move(username);
  a.email = std::move(email);
  return a;
}

// A user name is outside text: its tooltip shows it as written, never as markup (an <img> would
// load a local file).
TEST_F(SettingsScreenTest, AUserNameThatLooksLikeMarkupIsShownAsText) {
  const QString markup = "<img src=file:///etc/hostname>x";
  openSettings({}, {accountIs(accountOf(markup.toStdString(), std::nullopt))}, true);
  EXPECT_EQ(test::shownToolTip(find<ElidedLabel>("accountName")->toolTip()), markup);
}

TEST_F(SettingsScreenTest, TheAccountCardAndTheEmailRowFollowTheAccount) {
  const QString unbound = "Не привязана — добавьте для входа и сброса пароля";
  struct Case {
    const char* what;
    std::optional<Account> account;  // none: still loading
    QString name, letter, email, subtitle;
  };
  const Case cases[] = {
      {"user name in lower case", accountOf("ivan", "Ivan@kivo.test"), "Ivan", "I",
       "Ivan@kivo.test", "Ivan@kivo.test"},
      {"no user name", accountOf(std::nullopt, "kate@kivo.test"), "Kate", "K", "kate@kivo.test",
       "kate@kivo.test"},
      {"neither", accountOf(std::nullopt, std::nullopt), "Аккаунт", "А", "", unbound},
      {"blank e-mail", accountOf("ёжик", "   "), "Ёжик", "Ё", "", unbound},
      {"loading", std::nullopt, "Аккаунт", "А", "", unbound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case reopens the page with its own account. The loading case skips the wait, since that
    // account never arrives.
    openSettings({}, {accountIs(c.account)}, c.account.has_value());
    EXPECT_EQ(page->titleLabel()->text(), "Настройки");
    EXPECT_EQ(find<ElidedLabel>("accountName")->toolTip(), c.name);
    EXPECT_EQ(label("accountAvatar"), c.letter);
    const auto* email = find<ElidedLabel>("accountEmail");
    EXPECT_EQ(email->isVisible() ? email->text() : QString(), c.email);
    EXPECT_EQ(label("emailRowSubtitle"), c.subtitle);
    EXPECT_EQ(label("updateRowSubtitle"), "Версия 1.2.8 (61)");
  }
  // With no version known, the subtitle falls back to generic text.
  EXPECT_EQ(SettingsScreen::versionSubtitle(std::nullopt), "Текущая версия");
}

TEST_F(SettingsScreenTest, TheRowsOpenTheirPagesAndTheEmailSheet) {
  openSettings();
  // Each row must push its own page to depth 2. It is popped before the next row, so every tap
  // starts from the settings page alone.
  const std::pair<const char*, std::function<bool(QWidget*)>> rows[] = {
      {"devicesRow", [](QWidget* w) { return qobject_cast<DevicesScreen*>(w) != nullptr; }},
      {"splitTunnelRow", [](QWidget* w) { return qobject_cast<SplitTunnelScreen*>(w) != nullptr; }},
      {"diagnosticsRow",
       [](QWidget* w) { return qobject_cast<DiagnosticsReportScreen*>(w) != nullptr; }},
  };
  for (const auto& [row, isPage] : rows) {
    ASSERT_TRUE(tap(row));
    ASSERT_TRUE(waitUntil([&] { return h().navigator().depth() == 2; })) << row;
    EXPECT_TRUE(isPage(h().navigator().top())) << row;
    h().navigator().pop();
    ASSERT_TRUE(waitUntil([&] { return h().navigator().depth() == 1; })) << row;
  }
  ASSERT_TRUE(tap("emailRow"));
  ASSERT_TRUE(waitUntil([&] { return topName() == "recoveryEmailSheet"; }));
  EXPECT_EQ(label("sheetTitle"), "Почта аккаунта");
  // Opened from the row, the sheet is the non-nudge variant: account-mail title and no Later
  // button.
  EXPECT_FALSE(find("recoveryLater")->isVisible());
}

TEST_F(SettingsScreenTest, ARowShowsTheFocusRingAfterTabOnly) {
  openSettings();
  // ringFault returns an empty string when it finds nothing wrong with the row's focus ring.
  EXPECT_EQ(test::FocusProbe::ringFault(find("devicesRow"), &h().window()), "");
}

TEST_F(SettingsScreenTest, ALongRowTitleWrapsInsteadOfWideningThePage) {
  openSettings();
  const QString titles[] = {"Почта аккаунта", "Уведомления", "Мои устройства",
                            "Раздельное туннелирование", "Диагностика", "Проверить обновление"};
  for (const QString& title : titles) {
    QLabel* shown = nullptr;
    // The last label carrying the title wins, which is enough when the title appears once.
    for (QLabel* label : page->findChildren<QLabel*>()) {
      if (label->text() == title) shown = label;
    }
    ASSERT_NE(shown, nullptr) << title.toStdString();
    shown->setText(QStringLiteral("Показывать загрузку серверов, ") + title);
  }
  h().flush();
  // widerThanTheirPlace lists widgets wider than the space they were given; an empty list joins to
  // "".
  EXPECT_EQ(test::widerThanTheirPlace(h().window()).join("\n").toStdString(), "");
}

TEST_F(SettingsScreenTest, TheNotificationSwitchStartsOnAndSavesItsChangesInOrder) {
  openSettings();
  auto* toggle = find<ToggleSwitch>("notificationsSwitch");
  ASSERT_NE(toggle, nullptr);
  EXPECT_TRUE(toggle->isChecked());
  EXPECT_TRUE(page->notificationsOn());
  // A stored token gives the withdrawal something to send.
  test::runTask(h().prefs()->setString("push_fcm_token", "fcm-1"));

  // Off, on, off before anything has settled: the last word is saved, and the registration is
  // withdrawn once, while signed in.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(tap("notificationsSwitch"));
  EXPECT_FALSE(toggle->isChecked());
  EXPECT_FALSE(page->notificationsOn());
  ASSERT_TRUE(waitUntil([&] { return !h().prefs()->getString("push_fcm_token").has_value(); }));
  EXPECT_EQ(h().prefs()->getBool("notifications_enabled"), false);
  const auto withdrawn = backend.requestsTo("/api/push/unregister");
  ASSERT_EQ(withdrawn.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(withdrawn[0].body), (nlohmann::json{{"token", "fcm-1"}}));
  EXPECT_EQ(withdrawn[0].account, "active");

  // Turning it back on saves true.
  ASSERT_TRUE(tap("notificationsSwitch"));
  ASSERT_TRUE(waitUntil([&] { return h().prefs()->getBool("notifications_enabled") == true; }));
}

TEST_F(SettingsScreenTest, TheUpdateCheckTellsWhenNothingNewerIsPublished) {
  struct Case {
    const char* what;
    bool published;
    std::string running;
  };
  // publishUpdate offers 1.2.9, as the offer test shows. Running 1.2.8 with nothing published,
  // running the same build, and running a newer one all end in the up-to-date message.
  for (const Case& c :
       {Case{"nothing published", false, "1.2.8+61"}, Case{"the same build", true, "1.2.9+70"},
        Case{"a newer build runs", true, "1.3.0+71"}}) {
    SCOPED_TRACE(c.what);
    // The backend is reset so that a build published in an earlier case is gone.
    backend.reset();
    UpdateSetup setup;
    setup.productVersion = c.running;
    openSettings(setup);
    if (c.published) publishUpdate();
    checkForUpdate();
    EXPECT_EQ(top(), nullptr);
    EXPECT_EQ(pageMessage(), "Установлена последняя версия");
    EXPECT_FALSE(updateBusy());
  }
}

TEST_F(SettingsScreenTest, ACancelledOrDismissedOfferLeavesNoDialogAndEndsTheBusyState) {
  // Both Later and Escape must close the offer, end the busy state and leave no message.
  for (const bool dismissed : {false, true}) {
    SCOPED_TRACE(dismissed ? "dismissed" : "later");
    openSettings();
    publishUpdate();
    checkForUpdate();
    ASSERT_EQ(topName(), "updateOffer");
    EXPECT_EQ(label("dialogTitle"), "Доступна версия 1.2.9");
    EXPECT_EQ(label("dialogText"), "У вас сейчас 1.2.8 (61).");
    // The page's own dialog: the notes without a caption.
    EXPECT_EQ(label("updateNotes"), "Исправления подключения и новые серверы.");
    EXPECT_EQ(label("updateNotesCaption"), "");
    EXPECT_TRUE(updateBusy());
    if (dismissed) {
      h().press(Qt::Key_Escape);
    } else {
      pressInTop("later");
    }
    ASSERT_TRUE(waitUntil([&] { return !page->isCheckingUpdate(); }));
    h().flush();
    EXPECT_EQ(top(), nullptr);
    EXPECT_FALSE(updateBusy());
    EXPECT_EQ(pageMessage(), "");
    // No download was requested, and no update flow is left running.
    EXPECT_TRUE(https->requests().empty());
    EXPECT_FALSE(UpdateFlow::isRunning());
  }
}

TEST_F(SettingsScreenTest, FailuresOfTheCheckTheDownloadAndTheInstallerHaveTheirMessages) {
  // A refused manifest: its own words.
  openSettings();
  publishUpdate("");
  checkForUpdate();
  pressInTop("update");
  ASSERT_TRUE(waitUntil([&] { return !page->isCheckingUpdate(); }));
  EXPECT_EQ(pageMessage(),
            "Обновление доступно только по незащищённому адресу — установка отменена.");
  EXPECT_EQ(top(), nullptr);
  EXPECT_TRUE(installs->started.empty());

  // An installer that cannot start: the error's text after the fixed words.
  UpdateSetup refusing;
  // A start function that returns false makes the installer launch fail. The page then shows the
  // fixed prefix followed by some error text, and one start attempt is recorded.
  refusing.start = [](const QString&, const QStringList&) { return false; };
  openSettings(refusing);
  publishUpdate();
  checkForUpdate();
  pressInTop("update");
  ASSERT_TRUE(waitUntil([&] { return !page->isCheckingUpdate(); }));
  EXPECT_TRUE(pageMessage().startsWith("Не удалось запустить установку: ")) << pageMessage();
  EXPECT_GT(pageMessage().size(), QString("Не удалось запустить установку: ").size());
  EXPECT_EQ(installs->started.size(), 1u);

  // No backend to ask.
  openSettings();
  // With the backend stopped, the check fails with a generic message and leaves no busy state.
  backend.stop();
  checkForUpdate();
  EXPECT_EQ(pageMessage(), "Не удалось проверить обновление");
  EXPECT_FALSE(updateBusy());
}

TEST_F(SettingsScreenTest, ASecondTapWhileTheCheckRunsDoesNothing) {
  // The 600 ms delay keeps the first check running while the second click lands.
  backend.setFault(kLatestRoute, devbackend::Fault::delayed(600ms));
  openSettings();
  ASSERT_TRUE(tap("updateRow"));
  ASSERT_TRUE(updateBusy());
  EXPECT_FALSE(find("updateRowSpinner") == nullptr);
  QTest::mouseClick(find("updateRow"), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !page->isCheckingUpdate(); }));
  // The second click is ignored: exactly one request reaches the route, and the first check
  // finishes normally.
  EXPECT_EQ(backend.requestsTo(kLatestRoute).size(), 1u);
  EXPECT_EQ(pageMessage(), "Установлена последняя версия");
}

TEST_F(SettingsScreenTest, SigningOutWithdrawsPushFirstPopsThePagesAndLeavesTheTunnelRunning) {
  open("active");
  // The preference marks onboarding done, so the app goes straight to the shell.
  test::runTask(h().prefs()->setBool("onboarding_done_v1", true));
  test::runTask(h().prefs()->setString("push_fcm_token", "fcm-1"));
  TunnelStandIn tunnel;
  tunnel.status = "connected";
  tunnel.install(h().engine().localMessenger);
  KivoApp app(h().container(), h().desktop());
  app.resize(400, 720);
  app.show();
  ASSERT_TRUE(waitUntil([&] { return app.shownScreen() == RootScreen::mainShell; }));
  // The shell has synced push once after its first frame, as it always does before the user can
  // reach the settings.
  auto* shell = qobject_cast<MainShell*>(app.navigator().root());
  ASSERT_NE(shell, nullptr);
  app.repaint();
  ASSERT_TRUE(waitUntil([&] { return shell->isWired(); }));
  auto* settings = app.findChild<QAbstractButton*>("settingsButton");
  ASSERT_NE(settings, nullptr);
  ASSERT_TRUE(waitUntil([&] { return settings->isVisible(); }));
  settings->click();
  // The settings page pushed over the shell's root makes depth 1.
  ASSERT_TRUE(waitUntil([&] { return app.navigator().depth() == 1; }));
  auto* logout = app.findChild<QAbstractButton*>("logoutButton");
  ASSERT_NE(logout, nullptr);
  logout->click();
  ASSERT_TRUE(waitUntil([&] { return app.overlays().top() != nullptr; }));
  Overlay* dialog = app.overlays().top();
  EXPECT_EQ(dialog->objectName(), "logoutDialog");
  EXPECT_EQ(dialog->findChild<QLabel*>("dialogTitle")->text(), "Выйти из аккаунта?");
  EXPECT_EQ(dialog->findChild<QLabel*>("dialogText")->text(),
            "Нужно будет снова войти по email и паролю.");
  EXPECT_EQ(dialog->findChild<QAbstractButton*>("cancel")->text(), "Отмена");

  // Cancelled: nothing happens.
  dialog->findChild<QAbstractButton*>("cancel")->click();
  ASSERT_TRUE(waitUntil([&] { return app.overlays().top() == nullptr; }));
  QTest::qWait(50);
  // Cancelling leaves the user signed in and the settings page still open.
  EXPECT_TRUE(h().container().read(authProvider));
  EXPECT_EQ(app.navigator().depth(), 1);

  logout->click();
  ASSERT_TRUE(waitUntil([&] { return app.overlays().top() != nullptr; }));
  app.overlays().top()->findChild<QAbstractButton*>("logout")->click();
  ASSERT_TRUE(waitUntil([&] { return app.shownScreen() == RootScreen::login; }));
  // After confirming, the login screen shows, every page is popped and the stored token is gone.
  ASSERT_TRUE(waitUntil([&] { return app.navigator().depth() == 0; }));
  EXPECT_FALSE(h().container().read(tokenStoreProvider)->token().has_value());
  // Withdrawn while the sign-in was still valid.
  const auto withdrawn = backend.requestsTo("/api/push/unregister");
  ASSERT_EQ(withdrawn.size(), 1u);
  EXPECT_EQ(withdrawn[0].account, "active");
  EXPECT_FALSE(h().prefs()->getString("push_fcm_token").has_value());
  // The tunnel was neither asked about nor told to stop by the sign-out.
  EXPECT_EQ(tunnel.count("disconnect"), 0);
  EXPECT_EQ(tunnel.status, "connected");
}

}  // namespace
}  // namespace kivo::settingstest
