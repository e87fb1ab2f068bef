#include "app/features/onboarding/onboarding_screen.h"

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/core/base/one_shot.h"
#include <QApplication>
#include <QLabel>
#include <QTest>

#include "app/core/diagnostics/log_store.h"
#include "app/core/push/push_service.h"
#include "app/core/widgets/gradient_button.h"
#include "app/core/widgets/page_view.h"
#include "tests/support/harness/sign_in_fixture.h"

namespace kivo::signintest {
namespace {

class OnboardingScreenTest : public SignInFixture {
 protected:
  OnboardingScreen& startOnboarding() {
    EXPECT_TRUE(storage->write("tok"));
    start();
    auto* screen = findIn<OnboardingScreen>(app.get(), "onboardingScreen");
    EXPECT_NE(screen, nullptr);
    return *screen;
  }
  PageView* pages() const { return findIn<PageView>(app.get(), "onboardingPages"); }
  GradientButton* button(const char* name) const { return findIn<GradientButton>(app.get(), name); }
};

TEST_F(OnboardingScreenTest, TheLastPageOffersOnlyItsOwnTwoButtonsHoweverItIsReached) {
  OnboardingScreen& screen = startOnboarding();
  const char* titles[] = {"Добро пожаловать в Kivo", "Быстро и без обрывов",
                          "Приватность по умолчанию"};
  for (int page = 0; page < 3; ++page) {
    EXPECT_EQ(screen.page(), page);
    auto labels = pages()->findChildren<QLabel*>("slideTitle");
    bool found = false;
    for (QLabel* label : labels) found |= label->isVisible() && label->text() == titles[page];
    EXPECT_TRUE(found) << titles[page];
    EXPECT_TRUE(find("onboardingSkip")->isEnabled());
    click("onboardingNext");
    settle();
  }
  EXPECT_EQ(screen.page(), 3);
  EXPECT_FALSE(find("onboardingSkip")->isEnabled());
  EXPECT_FALSE(find("onboardingNext")->isEnabled());
  EXPECT_TRUE(find("onboardingEnableNotifications")->isEnabled());
  EXPECT_TRUE(find("onboardingNotNow")->isEnabled());

  // Back by hand, then forward by hand to the same controls.
  pages()->setCurrent(1);
  settle();
  EXPECT_EQ(screen.page(), 1);
  EXPECT_TRUE(find("onboardingSkip")->isEnabled());
  EXPECT_TRUE(find("onboardingNext")->isEnabled());
  pages()->setCurrent(3);
  settle();
  EXPECT_FALSE(find("onboardingSkip")->isEnabled());
  EXPECT_FALSE(find("onboardingNext")->isEnabled());
  EXPECT_EQ(app->shownScreen(), RootScreen::onboarding);
}

TEST_F(OnboardingScreenTest, AMouseDragTurnsThePagesBothWays) {
  OnboardingScreen& screen = startOnboarding();
  settle();
  // Dragged from a slide's title: leftwards on, rightwards back; short or steep drags do not.
  const auto drag = [&](QPoint by) {
    QLabel* grip = nullptr;
    for (QLabel* label : pages()->findChildren<QLabel*>("slideTitle")) {
      if (label->isVisible()) grip = label;
    }
    ASSERT_NE(grip, nullptr);
    const QPoint from = grip->rect().center();
    QTest::mousePress(grip, Qt::LeftButton, {}, from);
    QTest::mouseMove(grip, from + by / 2);
    QTest::mouseRelease(grip, Qt::LeftButton, {}, from + by);
    settle();
  };
  struct Step {
    QPoint by;
    int page;
  };
  const Step steps[] = {{{-120, 0}, 1}, {{-120, 10}, 2}, {{120, 0}, 1},
                        {{-20, 0}, 1},  {{-60, 80}, 1},  {{120, 0}, 0}, {{120, 0}, 0}};
  for (const Step& step : steps) {
    drag(step.by);
    EXPECT_EQ(screen.page(), step.page) << step.by.x() << "," << step.by.y();
  }
}

TEST_F(OnboardingScreenTest, SkippingCompletesForGoodAndLeavesTheNotificationChoiceAlone) {
  for (const char* way : {"onboardingSkip", "onboardingNotNow"}) {
    SCOPED_TRACE(way);
    ASSERT_TRUE(test::runTask(prefs->remove("onboarding_done_v1")));
    startOnboarding();
    if (std::string(way) == "onboardingNotNow") pages()->setCurrent(3);
    settle();
    click(way);
    // The save runs on a worker thread; under load it can take a while.
    EXPECT_TRUE(waitUntil([&] {
      return app->shownScreen() == RootScreen::mainShell &&
             PreferencesStore::load(prefs->filePath())->getBool("onboarding_done_v1") == true;
    }));
    EXPECT_EQ(app->shownScreen(), RootScreen::mainShell);
    EXPECT_EQ(prefs->getBool("onboarding_done_v1"), true);
    EXPECT_FALSE(prefs->containsKey("notifications_enabled"));
  }
}

TEST_F(OnboardingScreenTest, AllowingNotificationsStoresTheChoiceOnceAndCompletes) {
  OnboardingScreen& screen = startOnboarding();
  pages()->setCurrent(3);
  settle();
  click("onboardingEnableNotifications");
  // Everything on this platform answers at once; the completion is already on its way.
  EXPECT_TRUE(screen.isBusy());
  EXPECT_EQ(button("onboardingEnableNotifications")->text(), "Секунду…");
  EXPECT_FALSE(find("onboardingEnableNotifications")->isEnabled());
  EXPECT_FALSE(find("onboardingNotNow")->isEnabled());
  // The choice is saved on a worker thread before the completion goes on.
  EXPECT_TRUE(waitUntil([&] { return app->shownScreen() == RootScreen::mainShell; }));
  EXPECT_EQ(prefs->getBool("notifications_enabled"), true);
  EXPECT_EQ(prefs->getBool("onboarding_done_v1"), true);
}

// What a new user does, the slides animated as people see them: every turn starts a slide over
// the pages while the previous one may still run.
TEST_F(OnboardingScreenTest, ANewUserWalksTheAnimatedSlidesToTheShellEitherWay) {
  const auto slideEnds = [] { QTest::qWait(450); };
  const auto dragBy = [&](int dx) {
    PageView* view = pages();
    const QPoint from = view->rect().center();
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    QTest::mouseMove(view, from + QPoint(dx / 2, 0));
    QTest::mouseRelease(view, Qt::LeftButton, {}, from + QPoint(dx, 0));
  };
  for (const char* way : {"onboardingNotNow", "onboardingEnableNotifications"}) {
    SCOPED_TRACE(way);
    ASSERT_TRUE(test::runTask(prefs->remove("onboarding_done_v1")));
    OnboardingScreen& screen = startOnboarding();
    const int pageCount = pages()->count();
    click("onboardingNext");
    slideEnds();
    EXPECT_EQ(screen.page(), 1);
    // A drag forward and back, the second while the first slide still runs.
    dragBy(-120);
    QTest::qWait(60);
    dragBy(120);
    slideEnds();
    EXPECT_EQ(screen.page(), 1);
    // Two quick presses: the second turn starts over the first one's slide.
    click("onboardingNext");
    QTest::qWait(30);
    click("onboardingNext");
    slideEnds();
    ASSERT_EQ(screen.page(), 3);
    ASSERT_EQ(pages()->count(), pageCount);
    for (int i = 0; i < pageCount; ++i) EXPECT_NE(pages()->page(i), nullptr);
    click(way);
    EXPECT_TRUE(waitUntil([&] {
      return app->shownScreen() == RootScreen::mainShell &&
             PreferencesStore::load(prefs->filePath())->getBool("onboarding_done_v1") == true;
    }));
    EXPECT_EQ(prefs->getBool("onboarding_done_v1"), true);
    EXPECT_EQ(prefs->containsKey("notifications_enabled"),
              std::string(way) == "onboardingEnableNotifications");
  }
}

TEST_F(OnboardingScreenTest, TheKeyboardAloneTurnsThePagesAndEndsWithEnter) {
  OnboardingScreen& screen = startOnboarding();
  QWidget* next = find("onboardingNext");
  next->setFocus(Qt::TabFocusReason);
  // Enter, the keypad's Enter and Space all press the focused "Далее".
  const std::pair<Qt::Key, Qt::KeyboardModifiers> presses[] = {
      {Qt::Key_Return, Qt::NoModifier},
      {Qt::Key_Enter, Qt::KeypadModifier},
      {Qt::Key_Space, Qt::NoModifier}};
  for (int page = 0; page < 3; ++page) {
    ASSERT_EQ(QApplication::focusWidget(), next) << page;
    QTest::keyClick(next, presses[page].first, presses[page].second);
    settle();
    EXPECT_EQ(screen.page(), page + 1);
    if (page < 2) next->setFocus(Qt::TabFocusReason);
  }
  // Enter with a modifier is no press.
  QWidget* notNow = find("onboardingNotNow");
  notNow->setFocus(Qt::TabFocusReason);
  QTest::keyClick(notNow, Qt::Key_Return, Qt::ControlModifier);
  settle();
  EXPECT_EQ(app->shownScreen(), RootScreen::onboarding);
  QTest::keyClick(notNow, Qt::Key_Return);
  EXPECT_TRUE(waitUntil([&] { return app->shownScreen() == RootScreen::mainShell; }));
  EXPECT_FALSE(prefs->containsKey("notifications_enabled"));
}

// A push kit whose messaging answers only when the test says so.
class HeldPushKit : public PushKit {
 public:
  void listenForeground(MessageHandler) override {}
  void listenOpenedApp(MessageHandler) override {}
  void messaging() override {}
  QCoro::Task<void> prepareMessaging() override {
    auto answer = std::make_shared<OneShot<bool>>();
    waiting.push_back(answer);
    const bool ok = co_await awaitOneShot(answer);
    if (!ok) throw std::runtime_error("registration refused");
  }
  void answerAll(bool ok) {
    for (auto& answer : std::exchange(waiting, {})) answer->finish(ok);
  }
  std::vector<std::shared_ptr<OneShot<bool>>> waiting;
};

class OnboardingPushWaitTest : public OnboardingScreenTest {
 protected:
  OnboardingPushWaitTest() {
    extraOverrides.push_back(pushServiceProvider.overrideWith([kit = kit](Ref ref) {
      return std::make_shared<PushService>(ref.watch(apiServiceProvider),
                                           ref.watch(sharedPrefsProvider), kit);
    }));
  }
  // What still waits ends before the services go.
  ~OnboardingPushWaitTest() override { kit->answerAll(true); }

  // Allows notifications and returns once the registration is waiting on the kit.
  OnboardingScreen& allowAndWaitForTheKit() {
    kit->answerAll(true);  // what an earlier round left waiting (the shell's own registration)
    OnboardingScreen& screen = startOnboarding();
    pages()->setCurrent(3);
    settle();
    click("onboardingEnableNotifications");
    // The choice is saved on a worker thread first.
    EXPECT_TRUE(waitUntil([&] { return kit->waiting.size() == 1; }));
    return screen;
  }
  bool onboardingShown() const { return app->shownScreen() == RootScreen::onboarding; }

  std::shared_ptr<HeldPushKit> kit = std::make_shared<HeldPushKit>();
};

TEST_F(OnboardingPushWaitTest, ARegistrationThatNeverAnswersHoldsTheCompletionSixSecondsAtMost) {
  OnboardingScreen& screen = allowAndWaitForTheKit();
  time.advance(OnboardingScreen::kPushWait - 1ms);
  QTest::qWait(100);
  EXPECT_TRUE(onboardingShown());
  EXPECT_TRUE(screen.isBusy());
  EXPECT_FALSE(prefs->containsKey("onboarding_done_v1"));

  time.advance(1ms);
  EXPECT_TRUE(waitUntil([&] { return app->shownScreen() == RootScreen::mainShell; }));
  EXPECT_EQ(prefs->getBool("onboarding_done_v1"), true);
  EXPECT_EQ(prefs->getBool("notifications_enabled"), true);
}

TEST_F(OnboardingPushWaitTest, ARegistrationThatAnswersEarlyGoesOnAtOnceWhateverItsAnswer) {
  for (const bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "registered" : "refused");
    ASSERT_TRUE(test::runTask(prefs->remove("onboarding_done_v1")));
    allowAndWaitForTheKit();
    time.advance(1s);
    EXPECT_TRUE(onboardingShown());
    kit->answerAll(ok);
    // No more virtual time passes: the cap plays no part.
    EXPECT_TRUE(waitUntil([&] { return app->shownScreen() == RootScreen::mainShell; }));
    EXPECT_EQ(prefs->getBool("onboarding_done_v1"), true);
  }
}

TEST_F(OnboardingScreenTest, AFailedSaveIsLoggedAndStillLeadsToTheShell) {
  test::ProfileOptions unwritable;
  unwritable.unwritablePrefs = true;
  useProfile(unwritable);
  startOnboarding();
  click("onboardingSkip");
  const auto logged = [] {
    const auto& lines = LogStore::i().lines();
    return !lines.empty() &&
           lines.back().find("[APP] onboarding: completion not saved") != std::string::npos;
  };
  EXPECT_TRUE(waitUntil([&] { return logged() && app->shownScreen() == RootScreen::mainShell; }));
  EXPECT_EQ(app->shownScreen(), RootScreen::mainShell);
  ASSERT_FALSE(LogStore::i().lines().empty());
  EXPECT_NE(LogStore::i().lines().back().find("[APP] onboarding: completion not saved"),
            std::string::npos)
      << LogStore::i().lines().back();
}

}  // namespace
}  // namespace kivo::signintest
