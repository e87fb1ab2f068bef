#include "app/features/onboarding/onboarding_screen.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/core/base/one_shot.h"
#include <QAbstractAnimation>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>

#include "app/core/diagnostics/log_store.h"
#include "app/core/push/push_service.h"
#include "app/core/widgets/app_background.h"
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
  QWidget* visibleTitle() const {
    for (QLabel* label : pages()->findChildren<QLabel*>("slideTitle")) {
      if (label->isVisible()) return label;
    }
    return nullptr;
  }

  QImage frame() const { return app->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  // The page's own background alone, where the window shows it.
  QImage background() const {
    auto* fill = app->findChild<OnboardingScreen*>()->findChild<AppBackground*>();
    QImage image(app->size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    fill->render(&image, fill->mapTo(app.get(), QPoint()), QRegion(), QWidget::DrawWindowBackground);
    return image;
  }
  // The rows the slides take in the window.
  QRect slideBand() const {
    QWidget* strip = pages()->findChild<QWidget*>("pages");
    return {0, strip->mapTo(app.get(), QPoint()).y(), app->width(), strip->height()};
  }
  // Presses at `from` on `widget` and drags through the points (where `widget` stood at the press)
  // in steps of about 20 px, each `stepMs` after the last, with `widget` getting every move as the
  // pointer's grab gives them, wherever it has moved meanwhile; `before` runs before the release,
  // which comes `stepMs` after the last move.
  void dragOn(QWidget* widget, QPoint from, const std::vector<QPoint>& through, int stepMs,
              const std::function<void()>& before = {}) {
    const QPoint origin = widget->mapToGlobal(QPoint());
    const auto local = [&](QPoint p) { return widget->mapFromGlobal(origin + p); };
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    QPoint at = from;
    for (const QPoint& to : through) {
      const int steps = std::max(1, (to - at).manhattanLength() / 20);
      const QPoint start = at;
      for (int i = 1; i <= steps; ++i) {
        at = start + (to - start) * i / steps;
        QTest::mouseMove(widget, local(at), stepMs);
      }
    }
    if (before) before();
    QTest::mouseRelease(widget, Qt::LeftButton, {}, local(at), stepMs);
  }
};

QRgb at(const QImage& image, QPoint p) {
  return reinterpret_cast<const QRgb*>(image.constScanLine(p.y()))[p.x()];
}

int channelGap(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                   std::abs(qBlue(a) - qBlue(b))});
}

// A slide at rest: the window's pixels, and where in the band they are not the background.
struct RestSlide {
  RestSlide(QImage image, const QImage& background, QRect band) : rest(std::move(image)) {
    for (int y = band.top(); y <= band.bottom(); ++y) {
      for (int x = band.left(); x <= band.right(); ++x) {
        if (channelGap(at(rest, {x, y}), at(background, {x, y})) > 0) content.emplace_back(x, y);
      }
    }
  }
  QImage rest;
  std::vector<QPoint> content;
};

// How many pixels of `slide` (every `stride`th), moved by `shift`, `moved` does not show where
// they land in the window: each must be the resting one but for the background beneath it, which
// differs from place to place. Counting stops past `limit`.
int misplaced(const QImage& moved, const RestSlide& slide, int shift, const QImage& background,
              size_t stride = 1, int limit = std::numeric_limits<int>::max()) {
  int wrong = 0;
  for (size_t i = 0; i < slide.content.size() && wrong <= limit; i += stride) {
    const QPoint p = slide.content[i];
    const QPoint to = p + QPoint(shift, 0);
    if (to.x() < 0 || to.x() >= moved.width()) continue;
    const int beneath = channelGap(at(background, to), at(background, p));
    wrong += channelGap(at(moved, to), at(slide.rest, p)) > beneath + 3;
  }
  return wrong;
}

// Where the slide `from` stands in `moved`, with `to` beside it on the side the pages turn to
// (`step` +1: on, the slides moving leftwards; -1: back): the shift by which both are best in
// place.
int shiftOf(const QImage& moved, const RestSlide& from, const RestSlide& to, int step,
            const QImage& background) {
  const int width = moved.width();
  int best = 0;
  int fewest = std::numeric_limits<int>::max();
  for (int moves = 0; moves <= width; ++moves) {
    const int shift = -step * moves;
    const int wrong = misplaced(moved, from, shift, background, 7, fewest) +
                      misplaced(moved, to, shift + step * width, background, 7, fewest);
    if (wrong < fewest) {
      fewest = wrong;
      best = shift;
    }
  }
  return best;
}

// How many pixels of the band `moved` shows as neither slide nor the background.
int strayPixels(const QImage& moved, const RestSlide& from, const RestSlide& to, int shift,
                int step, const QImage& background, QRect band) {
  std::vector<char> slid(size_t(moved.width() * moved.height()), 0);
  for (const auto& [slide, by] : {std::pair{&from, shift}, std::pair{&to, shift + step * moved.width()}}) {
    for (const QPoint& p : slide->content) {
      const int x = p.x() + by;
      if (x >= 0 && x < moved.width()) slid[size_t(p.y() * moved.width() + x)] = 1;
    }
  }
  int stray = 0;
  for (int y = band.top(); y <= band.bottom(); ++y) {
    for (int x = band.left(); x <= band.right(); ++x) {
      if (!slid[size_t(y * moved.width() + x)]) {
        stray += channelGap(at(moved, {x, y}), at(background, {x, y})) > 2;
      }
    }
  }
  return stray;
}

// Pauses every running animation of the window at `share` of its duration.
void holdAnimationsAt(QWidget* window, double share) {
  for (QAbstractAnimation* animation : window->findChildren<QAbstractAnimation*>()) {
    if (animation->group() || animation->totalDuration() < 0) continue;
    if (animation->state() == QAbstractAnimation::Running) animation->pause();
    if (animation->state() == QAbstractAnimation::Paused) {
      animation->setCurrentTime(int(animation->totalDuration() * share));
    }
  }
}

void resumeAnimations(QWidget* window) {
  for (QAbstractAnimation* animation : window->findChildren<QAbstractAnimation*>()) {
    if (animation->state() == QAbstractAnimation::Paused) animation->resume();
  }
}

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

// However a turn starts, both slides move whole over the page's own background, with nothing
// else drawn in the band the slides take.
TEST_F(OnboardingScreenTest, ATurnMovesBothSlidesWholeOverThePagesOwnBackground) {
  OnboardingScreen& screen = startOnboarding();
  settle();
  const QImage behind = background();
  const QRect band = slideBand();
  const auto resting = [&] { return RestSlide(frame(), behind, band); };
  struct Way {
    const char* name;
    int from;
    int to;
    std::function<void()> turn;
  };
  const Way ways[] = {
      {"\"Далее\"", 0, 1, [&] { click("onboardingNext"); }},
      {"the right arrow", 1, 2, [&] { QTest::keyClick(pages(), Qt::Key_Right); }},
      {"a flick back", 2, 1,
       [&] {
         QWidget* grip = visibleTitle();
         dragOn(grip, grip->rect().center(), {grip->rect().center() + QPoint(80, 0)}, 5);
       }},
  };
  RestSlide shown = resting();
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    ASSERT_EQ(screen.page(), way.from);
    way.turn();
    std::vector<QImage> moving;
    for (const double share : {0.1, 0.25, 0.5}) {
      holdAnimationsAt(app.get(), share);
      moving.push_back(frame());
    }
    resumeAnimations(app.get());
    settle();
    ASSERT_EQ(screen.page(), way.to);
    const RestSlide next = resting();
    const int step = way.to > way.from ? 1 : -1;
    for (const QImage& mid : moving) {
      const int shift = shiftOf(mid, shown, next, step, behind);
      EXPECT_NE(shift, 0) << "no turn under way";
      EXPECT_EQ(misplaced(mid, shown, shift, behind), 0) << "the leaving slide at " << shift;
      EXPECT_EQ(misplaced(mid, next, shift + step * mid.width(), behind), 0)
          << "the coming slide at " << shift + step * mid.width();
      EXPECT_EQ(strayPixels(mid, shown, next, shift, step, behind, band), 0)
          << "pixels of neither slide nor the background, slides at " << shift;
    }
    shown = next;
  }
}

// A drag past the drag distance is the pages', wherever it starts: the button it started on lets
// go of its press and its release presses nothing, whether the pages turn or spring back.
TEST_F(OnboardingScreenTest, ASidewaysDragThatStartsOnAButtonTurnsThePagesAndPressesNothing) {
  struct Case {
    const char* button;
    int page;
    bool fromLeftEnd;  // else from the middle
    std::vector<QPoint> through;
    int turnedTo;
  };
  const Case cases[] = {
      {"onboardingEnableNotifications", 3, true, {{200, 0}}, 2},
      {"onboardingEnableNotifications", 3, false, {{150, 0}, {0, 0}}, 3},
      {"onboardingNotNow", 3, false, {{120, 0}, {0, 0}}, 3},
      {"onboardingNext", 1, true, {{200, 0}}, 0},
      {"onboardingSkip", 0, false, {{-120, 0}, {0, 0}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " on page " + std::to_string(c.page));
    ASSERT_TRUE(test::runTask(prefs->remove("onboarding_done_v1")));
    startOnboarding();
    pages()->setCurrent(c.page);
    settle();
    auto* pressed = findIn<QAbstractButton>(app.get(), c.button);
    ASSERT_TRUE(pressed && pressed->isVisible() && pressed->isEnabled());
    const QPoint from = c.fromLeftEnd ? QPoint(20, pressed->height() / 2) : pressed->rect().center();
    std::vector<QPoint> through;
    for (const QPoint& by : c.through) through.push_back(from + by);
    // Each drag ends over the button it started on: it stays or moves with the pointer.
    dragOn(pressed, from, through, 16, [&] { EXPECT_FALSE(pressed->isDown()) << "still pressed"; });
    settle();
    if (app->shownScreen() != RootScreen::onboarding) {
      ADD_FAILURE() << "the onboarding ended";
      continue;
    }
    auto* screen = findIn<OnboardingScreen>(app.get(), "onboardingScreen");
    EXPECT_EQ(screen->page(), c.turnedTo);
    EXPECT_FALSE(screen->isBusy());
    EXPECT_FALSE(prefs->containsKey("notifications_enabled"));
    if (auto* gradient = qobject_cast<GradientButton*>(pressed)) {
      EXPECT_EQ(gradient->pressScale(), 1.0) << "still drawn pressed";
    }
  }
}

// A slow drag carries the slides with the pointer; at release they turn past half the width or
// after a quick flick, and otherwise slide back, from where the pointer left them.
TEST_F(OnboardingScreenTest, TheSlidesFollowThePointerAndTurnOrSpringBackAtRelease) {
  OnboardingScreen& screen = startOnboarding();
  settle();
  const QImage behind = background();
  const QRect band = slideBand();
  const RestSlide first(frame(), behind, band);
  pages()->setCurrent(1);
  settle();
  const RestSlide second(frame(), behind, band);
  const int slop = QApplication::startDragDistance();
  struct Case {
    int by;
    int stepMs;
    int turnedTo;
  };
  const Case cases[] = {{-100, 60, 0}, {-240, 60, 1}, {-80, 4, 1}, {-30, 4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.by) + " px, a step every " + std::to_string(c.stepMs) + " ms");
    pages()->setCurrent(0);
    settle();
    QWidget* grip = visibleTitle();
    const QPoint from = grip->rect().center();
    QImage held;
    dragOn(grip, from, {from + QPoint(c.by, 0)}, c.stepMs, [&] { held = frame(); });
    const QImage released = frame();
    settle();
    const int shift = shiftOf(held, first, second, 1, behind);
    EXPECT_GE(shift, c.by);
    EXPECT_LE(shift, c.by + slop) << "the slides do not follow the pointer";
    EXPECT_EQ(misplaced(held, first, shift, behind), 0);
    EXPECT_EQ(shiftOf(released, first, second, 1, behind), shift) << "a jump at release";
    EXPECT_EQ(screen.page(), c.turnedTo);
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
