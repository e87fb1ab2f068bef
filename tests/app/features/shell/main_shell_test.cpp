/*
 * Tests the main shell in two ways. First it calls the badge and name helpers directly. Then it
 * opens a MainShell through the Shell fixture, which signs in, opens a window and makes the shell
 * the root. Backend replies are scripted with script.with before open(), and requests are counted
 * per endpoint, so polls and the heartbeat can be awaited and counted. The checks cover the unread
 * badge and sign-out on expiry, tabs staying alive, top bar content, the order of overlays, where
 * the message bar sits, scroll clearance, and focus order. Further pixel tests paint one-pixel
 * stripes under the frosted bars and compare lightness or colour.
 */
#include "app/features/shell/main_shell.h"

#include <QPainter>
#include <QScrollBar>

#include "app/core/flows/auth_controller.h"
#include "app/core/frame/message_bar.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/app_tab_view.h"
#include "app/core/widgets/frosted.h"
#include "app/features/news/news_screen.h"
#include "app/features/settings/settings_screen.h"
#include "app/features/shell/shell_bars.h"
#include "app/features/vpn/vpn_home_screen.h"
#include "tests/support/harness/home_harness.h"
#include "tests/support/screen/focus_probe.h"

namespace kivo::hometest {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Counts of zero or less give no badge, 1 to 9 show as digits, and anything from 10 up is capped
// at "9+".
TEST(ShellParts, BadgeTextsAndNames) {
  const std::vector<std::pair<int64_t, std::optional<QString>>> badges = {
      {-1, std::nullopt}, {0, std::nullopt}, {1, "1"}, {5, "5"}, {9, "9"}, {10, "9+"}, {250, "9+"}};
  for (const auto& [count, text] : badges) EXPECT_EQ(badgeText(count), text) << count;

  auto account = [](std::optional<std::string> user, std::optional<std::string> email) {
    Account a;
    a.username = std::move(user);
    a.email = std::move(email);
    return a;
  };
  EXPECT_EQ(_displayName(account("ivan", "x@y.z")), "Ivan");
  EXPECT_EQ(_displayName(account(std::nullopt, "k@kivo.test")), "K");
  EXPECT_EQ(_displayName(account(std::nullopt, "без-собаки")), "Без-собаки");
  EXPECT_EQ(_displayName(account("", "x@y.z")), "Аккаунт");  // an empty name does not fall back
  EXPECT_EQ(_displayName(account(std::nullopt, std::nullopt)), "Аккаунт");
  EXPECT_EQ(avatarLetter("ёжик"), "Ё");
  EXPECT_EQ(avatarLetter(QString::fromUtf8("e\u0301cole")), QString::fromUtf8("E\u0301"));
  EXPECT_EQ(avatarLetter(""), "?");
  // Blanks before the name never make an empty square; an emoji stays whole (modifier, joiners).
  EXPECT_EQ(avatarLetter(QString::fromUtf8("  \u00a0\tvera")), "V");
  // Blanks only, like the empty string, give "?".
  EXPECT_EQ(avatarLetter(" \t "), "?");
  // A skin-tone modifier stays attached to its emoji, and a zero-width-joined family stays one
  // letter after the leading space is skipped.
  EXPECT_EQ(avatarLetter(QString::fromUtf8("\U0001F44D\U0001F3FDok")),
            QString::fromUtf8("\U0001F44D\U0001F3FD"));
  EXPECT_EQ(avatarLetter(QString::fromUtf8(" \U0001F468\u200D\U0001F469\u200D\U0001F467 семья")),
            QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467"));
}

class Shell : public ScreenHarness {
 protected:
  MainShell* open() {
    signIn();
    openWindow();
    // The pointer is kept in the fixture so that tests can ask the shell for its tabs and poll
    // state.
    shell = setRoot(new MainShell(*ctx));
    return shell;
  }
  // The four navigation buttons are named navTab_0 to navTab_3.
  ShellNavButton* nav(int i) { return find<ShellNavButton>(QStringLiteral("navTab_%1").arg(i)); }
  // Changes the unread count that the scripted backend returns, which takes effect on the next
  // poll.
  void setUnread(int count) {
    script.with([&](BackendScript& b) {
      b.unread = count;
      return 0;
    });
  }
  // Counting requests to the unread endpoint lets tests wait for a fresh poll instead of a fixed
  // delay.
  size_t unreadRequests() { return backend().requestsTo("/api/support/unread").size(); }

  MainShell* shell = nullptr;
};

TEST_F(Shell, TheBadgeFollowsTheUnreadPoll) {
  setUnread(0);
  open();
  ASSERT_TRUE(waitFor([&] { return unreadRequests() >= 1; }));
  // The short wait lets the first reply be applied. A count of 0 must leave the badge empty.
  QTest::qWait(50);
  EXPECT_EQ(nav(3)->badge(), "");
  for (int count : {5, 9, 10, 0, 42}) {
    setUnread(count);
    // The count is taken before advancing, so the wait below needs a new request and not the
    // earlier one.
    const size_t before = unreadRequests();
    advance(MainShell::kUnreadInterval, seconds(5));
    ASSERT_TRUE(waitFor([&] { return unreadRequests() > before; })) << count;
    // The expectation comes from badgeText, so both 10 and 42 expect "9+", and 0 expects an empty
    // badge.
    const QString expected = badgeText(count).value_or(QString());
    ASSERT_TRUE(waitFor([&] { return nav(3)->badge() == expected; })) << count;
    // Only the fourth tab (index 3) carries the unread badge.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(nav(i)->badge(), "");
  }
}

TEST_F(Shell, AnExpiredSignInSignsOutAndStopsThePoll) {
  setUnread(2);
  open();
  ASSERT_TRUE(waitFor([&] { return nav(3)->badge() == "2"; }));
  bool signedIn = container->read(authProvider);
  EXPECT_TRUE(signedIn);

  // With -1 in the script, the next poll is expected to end the sign-in: auth turns false and the
  // stored token is dropped.
  setUnread(-1);
  advance(MainShell::kUnreadInterval, seconds(5));
  ASSERT_TRUE(waitFor([&] { return !container->read(authProvider); }));
  EXPECT_FALSE(tokens->token().has_value());
  EXPECT_FALSE(shell->isUnreadPollRunning());
  // Three more intervals after the sign-out must bring no new unread request, so the poll has
  // stopped.
  const size_t after = unreadRequests();
  advance(MainShell::kUnreadInterval * 3, seconds(5));
  QTest::qWait(100);
  EXPECT_EQ(unreadRequests(), after);
}

TEST_F(Shell, TabsStayAliveBehindEachOther) {
  open();
  auto* home = qobject_cast<VpnHomeScreen*>(shell->tab(0));
  ASSERT_NE(home, nullptr);
  QPointer<QWidget> homeAlive(home);
  click(nav(2));
  EXPECT_EQ(shell->currentTab(), 2);
  EXPECT_TRUE(nav(2)->isSelected());
  EXPECT_FALSE(nav(0)->isSelected());
  // The home screen's status poll keeps running behind another tab.
  const int polls = host.count("status");
  advance(seconds(4));
  EXPECT_GT(host.count("status"), polls);
  EXPECT_TRUE(homeAlive);
  click(nav(0));
  EXPECT_EQ(shell->currentTab(), 0);
}

TEST_F(Shell, TheTopBarShowsTheAccountAndOpensItsPages) {
  open();
  // Before the subscription has loaded, the status line shows the loading text.
  EXPECT_EQ(text("topBarStatus"), "Загрузка…");
  click("settingsButton");
  ASSERT_TRUE(waitFor([&] { return navigator->depth() == 1; }));
  EXPECT_NE(qobject_cast<SettingsScreen*>(navigator->top()), nullptr);
  // Popping to the first page leaves depth 0, so pages pushed from the top bar sit above the
  // shell, which itself counts as no depth.
  navigator->popToFirst();
  ASSERT_TRUE(waitFor([&] { return navigator->depth() == 0; }));
  click("newsBell");
  ASSERT_TRUE(waitFor([&] { return navigator->depth() == 1; }));
  EXPECT_NE(qobject_cast<NewsScreen*>(navigator->top()), nullptr);
}

TEST_F(Shell, TheTopBarFollowsTheAccountTheSubscriptionAndTheNews) {
  struct Case {
    std::optional<std::string> username, email;
    std::string status;
    std::vector<int64_t> news;
    int64_t seen;
    QString name, letter, statusText;
    bool dot;
  };
  // The dot shows when a news id is newer than the last one seen: {3,7} with 5 seen shows it, with
  // 7 seen it does not, and with no news it never shows. An empty username falls back to the
  // generic name, whose letter is "А".
  const std::vector<Case> cases = {
      {std::nullopt, "k@kivo.test", "active", {}, 0, "K", "K", "Подписка активна", false},
      {"ivan", std::nullopt, "expired", {3, 7}, 5, "Ivan", "I", "Подписка неактивна", true},
      {"", "x@y.z", "active", {3, 7}, 7, "Аккаунт", "А", "Подписка активна", false},
  };
  for (const auto& c : cases) {
    Account account;
    account.username = c.username;
    account.email = c.email;
    Subscription sub;
    sub.status = c.status;
    std::vector<NewsItem> news;
    for (int64_t id : c.news) {
      NewsItem item;
      item.id = id;
      news.push_back(item);
    }
    // The last seen id is written before the shell is built, so the bell's first read already sees
    // it.
    test::runTask(prefs->setInt("news_last_seen_id", c.seen));
    signIn();
    // The providers are overridden to return fixed values, so the top bar's inputs come from the
    // case and not from the scripted backend.
    openWindow({accountProvider.overrideWith(
                    [account](Ref) -> QCoro::Task<Account> { co_return account; }),
                subscriptionProvider.overrideWith(
                    [sub](Ref) -> QCoro::Task<Subscription> { co_return sub; }),
                newsProvider.overrideWith(
                    [news](Ref) -> QCoro::Task<std::vector<NewsItem>> { co_return news; })});
    shell = setRoot(new MainShell(*ctx));
    // The wait is on the status line because the overridden providers still complete
    // asynchronously.
    ASSERT_TRUE(waitFor([&] { return text("topBarStatus") == c.statusText; })) << c.status;
    EXPECT_EQ(text("topBarName"), c.name);
    EXPECT_EQ(text("topBarAvatar"), c.letter);
    EXPECT_EQ(shown("newsBellDot"), c.dot) << c.seen;
  }
}

TEST_F(Shell, TheSubscriptionPromptSwitchesToTheSubscriptionTab) {
  script.with([](BackendScript& b) {
    b.servers = json::array({serverJson(1, "Амстердам", 10)});
    // A 402 on the config request, together with the expired subscription, makes the connect flow
    // end in the subscription prompt.
    b.configStatus = 402;
    b.configError = {{"detail", "Нужна активная подписка"}};
    b.subscription = {{"status", "expired"}, {"trial_available", false}};
    return 0;
  });
  test::runTask(prefs->setBool("vpn_primed_v1", true));
  open();
  ASSERT_TRUE(waitFor([&] { return text("serverName") == "Амстердам"; }));
  click("powerButton");
  pressDialog("Оформить");
  ASSERT_TRUE(waitFor([&] { return shell->currentTab() == 2; }));
  EXPECT_TRUE(nav(2)->isSelected());
  // The prompt's button switches to tab 2 without pushing a page.
  EXPECT_EQ(navigator->depth(), 0);  // a tab switch, no page
}

TEST_F(Shell, TheFirstFrameSendsTheHeartbeatOnce) {
  open();
  // The repaint makes the first frame, after which the shell wires up and sends the heartbeat.
  window->repaint();
  ASSERT_TRUE(waitFor([&] { return shell->isWired(); }));
  ASSERT_TRUE(waitFor([&] { return !backend().requestsTo("/api/awg/heartbeat").empty(); }));
  // A later frame must not send another heartbeat: the count stays at exactly one.
  window->repaint();
  QTest::qWait(100);
  EXPECT_EQ(backend().requestsTo("/api/awg/heartbeat").size(), 1u);
}

TEST_F(Shell, TheRecoveryEmailNudgeWaitsUntilTheUpdateOfferIsAnswered) {
  script.with([](BackendScript& b) {
    b.account = {{"tg_id", 7}, {"username", "ivan"}};  // no address yet, no snooze
    b.latestApp = {{"available", true},
                   {"version", "9.9.9"},
                   {"versionCode", 999999},
                   {"url", "https://updates.example.net/kivo-999999.exe"}};
    return 0;
  });
  open();
  window->repaint();
  // The update offer must be the top overlay first.
  ASSERT_TRUE(waitFor([&] { return topOverlay() && topOverlay()->objectName() == "updateOffer"; }));
  // The pause gives the recovery-email sheet time to appear too early, if it were going to.
  QTest::qWait(200);
  EXPECT_EQ(find<QWidget>("recoveryEmailSheet"), nullptr);
  // Only after the update offer is dismissed with the later-button does the email sheet appear.
  pressDialog("Позже");
  ASSERT_TRUE(waitFor([&] { return find<QWidget>("recoveryEmailSheet") != nullptr; }));
  EXPECT_TRUE(overlayText().contains("Привяжите почту")) << overlayText().toStdString();
}

TEST_F(Shell, AMessageOnTheShellStandsAboveTheNavigation) {
  open();
  auto* bottomNav = find<ShellBottomNav>("shellBottomNav");
  ASSERT_NE(bottomNav, nullptr);
  auto inWindow = [&](const QWidget* w) {
    return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size());
  };
  // One tall, narrow window and one wider, shorter one.
  for (const QSize size : {QSize(400, 720), QSize(520, 560)}) {
    window->resize(size);
    navigator->setGeometry(QRect(QPoint(0, 0), size));
    QTest::qWait(20);
    // Raised from inside a tab, as the connect flow does.
    showMessage(shell->tab(0), QStringLiteral("Не удалось подключиться"), true);
    QTest::qWait(20);
    // The message raised from inside a tab lands in the shell's own bar.
    MessageBar& bar = navigator->messagesFor(shell);
    ASSERT_TRUE(bar.isVisible());
    const QRect barArea = inWindow(&bar);
    const QRect navArea = inWindow(bottomNav);
    EXPECT_FALSE(barArea.intersects(navArea)) << size.width() << "x" << size.height();
    // QRect::bottom() is the last pixel row (top + height - 1), so the +1 reaches the row below
    // the bar. The bar must end exactly one bottom margin above the navigation.
    EXPECT_EQ(barArea.bottom() + 1 + theme::kMessageBarMargins.bottom(), navArea.top());
    EXPECT_EQ(barArea.left(), theme::kMessageBarMargins.left());
  }
}

TEST_F(Shell, EveryTabScrollsItsLastItemClearOfTheNavigation) {
  open();
  window->resize(400, 460);  // short, so that every tab scrolls
  navigator->setGeometry(0, 0, 400, 460);
  auto* bottomNav = find<ShellBottomNav>("shellBottomNav");
  ASSERT_NE(bottomNav, nullptr);
  for (int index : {1, 2, 3}) {
    click(nav(index));
    auto* view = qobject_cast<AppTabView*>(shell->tab(index));
    ASSERT_NE(view, nullptr) << index;
    QScrollBar* scroll = view->verticalScrollBar();
    // The tab's content comes from the backend: it is longer than the window once it is there.
    ASSERT_TRUE(waitFor([&] { return scroll->maximum() > 0; }))
        << "tab " << index << " must be longer than the window";
    // More of it may still arrive and lengthen the tab: scrolled to the end each time, its last
    // item must come clear of the navigation once the content has settled.
    int lastBottom = 0;
    int navTop = 0;
    // waitFor reruns the body until it returns true or times out. The body scrolls to the end each
    // time, because content arriving late lengthens the tab.
    const bool clear = waitFor([&] {
      scroll->setValue(scroll->maximum());
      lastBottom = 0;
      // Only the scroll content's direct, visible children are measured. Their lowest bottom edge,
      // in window coordinates, is the last item's end.
      for (QWidget* item : view->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (item->isVisibleTo(view)) {
          lastBottom =
              std::max(lastBottom, item->mapTo(window.get(), QPoint(0, item->height())).y());
        }
      }
      navTop = bottomNav->mapTo(window.get(), QPoint(0, 0)).y();
      return lastBottom <= navTop;
    });
    EXPECT_TRUE(clear) << "tab " << index << ": last item ends at " << lastBottom
                       << ", the navigation starts at " << navTop;
  }
}

TEST_F(Shell, TheNavigationAndTheTopBarShowTheKeyboardFocus) {
  open();
  std::vector<QWidget*> controls = {find<QWidget>("newsBell"), find<QWidget>("settingsButton")};
  for (int i = 0; i < 4; ++i) controls.push_back(nav(i));
  for (QWidget* control : controls) {
    ASSERT_NE(control, nullptr);
    // Each of the six controls must draw a visible focus indicator when it has keyboard focus.
    EXPECT_TRUE(test::FocusProbe::shows(control)) << control->objectName().toStdString();
  }
}

// Tab and Shift+Tab walk the shell as the eye reads it: the top bar, the shown tab's page, then
// the navigation; also on a tab made after the shell.
TEST_F(Shell, TabWalksTheTopBarThenThePageThenTheNavigation) {
  open();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  // The enum's order is the expected reading order; the is_sorted check below relies on topBar <
  // page < navigation.
  enum Part { topBar, page, navigation };
  auto partOf = [&](QWidget* w) {
    if (find<QWidget>("shellTopBar")->isAncestorOf(w)) return topBar;
    if (find<QWidget>("shellBottomNav")->isAncestorOf(w)) return navigation;
    // Any focus outside both bars must be inside the current tab; otherwise the stray widget is
    // reported by name.
    EXPECT_TRUE(shell->tab(shell->currentTab())->isAncestorOf(w)) << w->objectName().toStdString();
    return page;
  };
  for (const int tab : {0, 1}) {
    SCOPED_TRACE(tab);
    click(nav(tab));
    // The wait is for a control of the shown tab's page to exist before the walk starts.
    ASSERT_TRUE(waitFor([&] { return find<QWidget>(tab == 0 ? "powerButton" : "InstructionsTab"); }));
    // Tab focus reason makes the bell start as if it had been reached by Tab.
    find<QWidget>("newsBell")->setFocus(Qt::TabFocusReason);
    for (const bool forward : {true, false}) {
      SCOPED_TRACE(forward ? "Tab" : "Shift+Tab");
      std::vector<Part> parts;
      std::vector<QString> names;
      QWidget* start = QApplication::focusWidget();
      // The walk stops when focus returns to where it started, or after 60 presses as a bound.
      for (int i = 0; i < 60; ++i) {
        QWidget* now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        if (i > 0 && now == start) break;
        parts.push_back(partOf(now));
        names.push_back(now->objectName());
        QTest::keyClick(now, Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
      }
      // One round: the bell, the settings, the page, the four tabs (backwards: the reverse).
      ASSERT_GE(parts.size(), 7u);
      // Backwards from the bell, the order runs nav3..nav0, then the page, then settings.
      // Reversing everything after the bell gives settings, page, nav0..nav3, which is sorted like
      // the forward walk.
      if (!forward) std::reverse(parts.begin() + 1, parts.end());
      EXPECT_TRUE(std::is_sorted(parts.begin(), parts.end())) << [&] {
        QStringList all;
        for (const QString& n : names) all << n;
        return all.join(' ').toStdString();
      }();
      EXPECT_EQ(std::count(parts.begin(), parts.end(), navigation), 4);
      EXPECT_GE(std::count(parts.begin(), parts.end(), page), 1);
      if (tab == 0 && forward) {
        // Forward, the names run bell, settings, and then the home page's power button as the
        // first page stop.
        EXPECT_EQ(names.at(2).toStdString(), "powerButton");
      }
    }
  }
}

// Stripes one pixel wide: the sharpest edges content can have.
class Stripes final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Neighbouring columns alternate between black and white, so every horizontal step is the
    // largest possible.
    for (int x = 0; x < width(); ++x) p.fillRect(x, 0, 1, height(), x % 2 ? Qt::black : Qt::white);
  }
};

TEST_F(Shell, WhatScrollsUnderTheNavigationIsBlurred) {
  open();
  auto* bottomNav = find<ShellBottomNav>("shellBottomNav");
  ASSERT_NE(bottomNav, nullptr);
  // The navigation's blur radius is expected to be 20.
  EXPECT_EQ(bottomNav->blur(), 20);
  // Content of the tab beneath, reaching from above the navigation into it.
  const QRect navArea(bottomNav->mapTo(window.get(), QPoint(0, 0)), bottomNav->size());
  QWidget* tab = shell->tab(shell->currentTab());
  auto* content = new Stripes(tab);
  // The stripes start 12 pixels above the navigation and reach down to its bottom edge, under it.
  content->setGeometry(QRect(tab->mapFrom(window.get(), navArea.topLeft() - QPoint(0, 12)),
                             QSize(navArea.width(), navArea.height() + 12)));
  content->show();
  content->raise();
  const QImage image = window->grab().toImage();
  // Along a row: above the navigation every stripe shows; inside it, between its top edge and
  // its buttons, only the tint over their blurred mean.
  auto steepest = [&](int y) {
    int step = 0;
    // Thirty pixels are skipped at each side to stay clear of the bar's rounded or shaded edges.
    for (int x = navArea.left() + 30; x < navArea.right() - 30; ++x) {
      step = std::max(step, std::abs(image.pixelColor(x, y).lightness() -
                                     image.pixelColor(x + 1, y).lightness()));
    }
    return step;
  };
  // Above the bar, neighbouring stripes differ in lightness by more than 200. Inside the bar, rows
  // 3 to 8 from its top must differ by less than 6, so the stripes are blurred away.
  EXPECT_GT(steepest(navArea.top() - 4), 200);
  for (int y = navArea.top() + 3; y <= navArea.top() + 8; ++y) EXPECT_LT(steepest(y), 6) << y;
}

TEST_F(Shell, WhatScrollsUnderTheTopBarNeverReadsThroughTheNameAndTheStatus) {
  open();
  ASSERT_TRUE(waitFor([&] { return find<ShellTopBar>("shellTopBar")->statusText() ==
                                   QStringLiteral("Подписка активна"); }));
  auto* bar = find<QWidget>("shellTopBar");
  // From the bar's top edge down to the bottom of the status line.
  QRect texts = find<QWidget>("topBarName")->geometry() | find<QWidget>("topBarStatus")->geometry();
  texts.setLeft(find<QWidget>("topBarAvatar")->geometry().right() + 1);
  texts.setTop(0);
  const QRect area(bar->mapTo(window.get(), texts.topLeft()), texts.size());
  // The reference image is grabbed with nothing painted under the bar.
  const QImage before = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
  // Content of the tab beneath, as high as the whole bar.
  QWidget* tab = shell->tab(shell->currentTab());
  auto* content = new Stripes(tab);
  content->setGeometry(
      QRect(tab->mapFrom(window.get(), bar->mapTo(window.get(), QPoint(0, 0))), bar->size()));
  content->show();
  content->raise();
  // Both bars are raised back above the new stripes, as the shell stacks them over scrolling
  // content.
  bar->raise();
  find<QWidget>("shellBottomNav")->raise();
  const QImage after = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
  int worst = 0;
  int worstRow = -1;
  for (int y = 0; y < before.height(); ++y) {
    for (int x = 0; x < before.width(); ++x) {
      const QColor a = before.pixelColor(x, y), b = after.pixelColor(x, y);
      const int step = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                 std::abs(a.blue() - b.blue())});
      if (step > worst) {
        worst = step;
        worstRow = y;
      }
    }
  }
  // No channel of any pixel may move by more than 2, so the stripes do not read through the text
  // area.
  EXPECT_LE(worst, 2) << "the stripes show through row " << worstRow << " of the bar";
}

TEST_F(Shell, TheNavigationIsFrostedAndItsIconsFillWhenSelected) {
  open();
  auto* bottomNav = find<ShellBottomNav>("shellBottomNav");
  ASSERT_NE(qobject_cast<Frosted*>(bottomNav), nullptr);
  // The icon's solid ink: pixels of its box that stand out from the button's ground together
  // with their four neighbours. A filled glyph has an inside; an outline is only its edge.
  auto ink = [&](ShellNavButton* button) {
    const QImage image =
        window->grab(QRect(button->mapTo(window.get(), QPoint(0, 0)), button->size()))
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    // The icon box is 24 by 24 pixels, centred across the button and starting 10 pixels from its
    // top.
    const QRect box(image.width() / 2 - 12, 10, 24, 24);
    // The button's ground is sampled 8 pixels left of the box, on its middle row.
    const int ground = image.pixelColor(box.left() - 8, box.center().y()).lightness();
    auto step = [&](int x, int y) { return std::abs(image.pixelColor(x, y).lightness() - ground); };
    int strongest = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
      for (int x = box.left(); x <= box.right(); ++x) strongest = std::max(strongest, step(x, y));
    }
    // Nearly the full ink: the antialiased rim of a stroke does not count.
    auto inked = [&](int x, int y) { return step(x, y) * 10 > strongest * 7; };
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
      for (int x = box.left(); x <= box.right(); ++x) {
        // Only pixels whose four neighbours are inked too are counted, so a thin outline stroke
        // adds few and a filled glyph adds its inside.
        if (inked(x, y) && inked(x - 1, y) && inked(x + 1, y) && inked(x, y - 1) &&
            inked(x, y + 1)) {
          ++count;
        }
      }
    }
    return count;
  };
  for (int i = 0; i < 4; ++i) {
    // Another tab is selected first (tab 1 when checking tab 0), so the icon is measured
    // unselected.
    click(nav(i == 0 ? 1 : 0));
    ASSERT_FALSE(nav(i)->isSelected());
    const int outlined = ink(nav(i));
    click(nav(i));
    const int filled = ink(nav(i));
    // The selected icon's solid ink must exceed twice the outline's count plus 8.
    EXPECT_GT(filled, 2 * outlined + 8) << "tab " << i << ": " << outlined << " vs " << filled;
  }
}

}  // namespace
}  // namespace kivo::hometest
