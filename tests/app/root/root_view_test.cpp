/*
 * Tests which root screen the app shows and how it swaps screens when sign-in, sign-out and
 * onboarding state change. The fixture's helpers run each auth or onboarding change to completion,
 * and start() builds the app from whatever is stored. The screen swap waits for the event loop, so
 * every change is followed by settle() before the shown screen is read. The table test calls
 * rootScreenFor directly. The other tests check widgets found by object name, the navigator stack
 * and the overlay count across these changes, and one checks page keys that scroll a page.
 */
#include "app/kivo_app.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/core/frame/dialogs.h"
#include "app/core/frame/navigator.h"
#include "app/core/widgets/page_scroll.h"
#include "tests/support/harness/sign_in_fixture.h"

namespace kivo::signintest {
namespace {

// Each helper awaits its notifier call to the end, so a test only has to settle afterwards to see
// the screen that the change causes.
class RootViewTest : public SignInFixture {
 protected:
  void signIn() { test::runTask(container->notifier(authProvider).loginWithToken("tok")); }
  void signOut() { test::runTask(container->notifier(authProvider).logout()); }
  void completeOnboarding() {
    test::runTask(container->notifier(onboardingDoneProvider).complete());
  }
};

TEST_F(RootViewTest, TheTableOfScreens) {
  struct Case {
    bool signedIn, tv, onboardingDone;
    RootScreen screen;
  };
  // All eight combinations of the three flags. A signed-out user gets login or tvLogin, chosen by
  // the tv flag alone. A signed-in tv gets tvShell whatever the flag says. A signed-in non-tv user
  // gets onboarding until the flag is set, then mainShell; for example {true, false, false}
  // expects onboarding.
  const Case cases[] = {
      {false, false, false, RootScreen::login},     {false, false, true, RootScreen::login},
      {false, true, false, RootScreen::tvLogin},    {false, true, true, RootScreen::tvLogin},
      {true, true, false, RootScreen::tvShell},     {true, true, true, RootScreen::tvShell},
      {true, false, false, RootScreen::onboarding}, {true, false, true, RootScreen::mainShell},
  };
  for (const Case& c : cases) {
    // The streamed flags name the failing row, printed as three 0/1 digits, for example 101.
    EXPECT_EQ(rootScreenFor(c.signedIn, c.tv, c.onboardingDone), c.screen)
        << c.signedIn << c.tv << c.onboardingDone;
  }
}

// Starts with nothing stored, so the first screen is login.
TEST_F(RootViewTest, FirstStartGoesFromSignInThroughOnboardingToTheShellAndTheNextStartSkipsIt) {
  start();
  EXPECT_EQ(app->shownScreen(), RootScreen::login);
  EXPECT_NE(find("loginScreen"), nullptr);

  signIn();
  // The swap waits for the event loop: a notification never replaces the screen under it.
  EXPECT_EQ(app->shownScreen(), RootScreen::login);
  // Only after the event loop runs does the queued swap to onboarding happen.
  settle();
  EXPECT_EQ(app->shownScreen(), RootScreen::onboarding);
  EXPECT_NE(find("onboardingScreen"), nullptr);
  // The login widget is removed from the tree, not just hidden.
  EXPECT_EQ(find("loginScreen"), nullptr);

  completeOnboarding();
  settle();
  EXPECT_EQ(app->shownScreen(), RootScreen::mainShell);
  // The shell becomes the navigator's root, so pages pushed later sit above it.
  EXPECT_EQ(app->navigator().root(), find("mainShell"));

  // The next start reads the token and the onboarding flag back.
  start();
  EXPECT_EQ(app->shownScreen(), RootScreen::mainShell);

  // Signing out keeps the onboarding flag, so signing in again goes straight to mainShell without
  // showing onboarding a second time.
  signOut();
  settle();
  EXPECT_EQ(app->shownScreen(), RootScreen::login);
  signIn();
  settle();
  EXPECT_EQ(app->shownScreen(), RootScreen::mainShell);
}

TEST_F(RootViewTest, ATvNeverShowsTheOnboarding) {
  start(/*tv=*/true);
  EXPECT_EQ(app->shownScreen(), RootScreen::tvLogin);
  EXPECT_NE(find("tvLoginScreen"), nullptr);
  signIn();
  settle();
  EXPECT_EQ(app->shownScreen(), RootScreen::tvShell);
  // The flag stays false even though the shell is shown, so a tv skips onboarding rather than
  // completing it.
  EXPECT_FALSE(container->read(onboardingDoneProvider));
  signOut();
  settle();
  EXPECT_EQ(app->shownScreen(), RootScreen::tvLogin);
}

TEST_F(RootViewTest, SigningOutClosesEveryPageAndOverlayOfTheSession) {
  // The onboarding flag and a token are stored before start(), so the app opens straight on
  // mainShell.
  test::runTask(prefs->setBool("onboarding_done_v1", true));
  ASSERT_TRUE(storage->write("tok"));
  start();
  ASSERT_EQ(app->shownScreen(), RootScreen::mainShell);

  auto* page = new QWidget;
  page->setObjectName("settingsPage");
  bool pageClosed = false;
  // Resumes when the page leaves the stack; an empty result means it was closed without a value,
  // which is what sign-out must give.
  auto waitPage = [&]() -> QCoro::Task<void> {
    auto result = co_await app->navigator().push(page);
    pageClosed = !result.has_value();
  };
  // The task is kept in a local so the suspended coroutine, and the locals its lambda captures by
  // reference, stay alive until sign-out ends it.
  auto pushed = waitPage();
  // Starts as a non-empty value, so the final check can tell a dialog closed with nullopt from one
  // that never returned.
  std::optional<QString> dialogResult = QStringLiteral("unset");
  DialogSpec spec;
  spec.title = "Выйти?";
  // One button has the dismiss role, but sign-out must close the dialog without choosing any
  // button.
  spec.buttons = {{"cancel", "Отмена", DialogButtonRole::dismiss}, {"ok", "Выйти"}};
  auto waitDialog = [&]() -> QCoro::Task<void> {
    dialogResult = co_await showDecisionDialog(app->overlays(), spec);
  };
  auto shown = waitDialog();
  // Lets the push and the dialog actually appear before the counts are checked.
  settle();
  ASSERT_EQ(app->navigator().depth(), 1);
  ASSERT_EQ(app->overlays().count(), 1);

  signOut();
  settle();
  EXPECT_EQ(app->shownScreen(), RootScreen::login);
  EXPECT_EQ(app->navigator().depth(), 0);
  EXPECT_EQ(app->overlays().count(), 0);
  EXPECT_EQ(find("settingsPage"), nullptr);
  EXPECT_TRUE(pageClosed);
  // nullopt rather than a button id shows that the overlay was torn down, not answered.
  EXPECT_EQ(dialogResult, std::nullopt);
}

// A change that keeps the user signed in swaps the screen under the stack and leaves the pushed
// pages in place.
TEST_F(RootViewTest, OtherChangesKeepThePagesAboveTheScreen) {
  start();
  signIn();
  settle();
  ASSERT_EQ(app->shownScreen(), RootScreen::onboarding);
  auto* page = new QWidget;
  page->setObjectName("helpPage");
  (void)app->navigator().push(page);
  settle();
  completeOnboarding();
  settle();
  EXPECT_EQ(app->shownScreen(), RootScreen::mainShell);
  EXPECT_EQ(app->navigator().depth(), 1);
  EXPECT_EQ(app->navigator().top(), find("helpPage"));
}

// A page like the news list: a back button above a body of text only, which takes no focus.
TEST_F(RootViewTest, PageKeysNoControlTookScrollThePageInFront) {
  test::runTask(prefs->setBool("onboarding_done_v1", true));
  ASSERT_TRUE(storage->write("tok"));
  start();
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* back = new QPushButton("Назад", page);
  auto* field = new QLineEdit("текст", page);
  layout->addWidget(back);
  layout->addWidget(field);
  // 80 labels make the body taller than its view, so the bar has more than one page of range,
  // which the assertion after the push requires.
  QScrollArea* scroll = pageScroll(page, "body");
  auto* body = new QWidget;
  auto* lines = new QVBoxLayout(body);
  for (int i = 0; i < 80; ++i) lines->addWidget(new QLabel(QString("Новость %1").arg(i)));
  replaceContent(scroll, body);
  layout->addWidget(scroll);
  (void)app->navigator().push(page);
  settle();
  QScrollBar* bar = scroll->verticalScrollBar();
  ASSERT_GT(bar->maximum(), bar->pageStep());

  // The key goes where a real key would go: to the focused widget, or to the app window when
  // nothing has focus.
  auto press = [&](Qt::Key key) {
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused != nullptr ? focused : app.get(), key);
  };
  // With nothing focused, and then from the button outside the body.
  if (QApplication::focusWidget() != nullptr) QApplication::focusWidget()->clearFocus();
  // From 0, PageDown moves exactly one page step, even with no control focused.
  press(Qt::Key_PageDown);
  EXPECT_EQ(bar->value(), bar->pageStep());
  back->setFocus();
  press(Qt::Key_End);
  EXPECT_EQ(bar->value(), bar->maximum());
  press(Qt::Key_PageUp);
  // After End puts the bar at its maximum, PageUp lands one page step below it.
  EXPECT_EQ(bar->value(), bar->maximum() - bar->pageStep());
  press(Qt::Key_Home);
  EXPECT_EQ(bar->value(), 0);
  // A text field keeps its own Home and End.
  field->setFocus();
  // End in the line edit moves its cursor to the end of its text and leaves the page scroll at 0.
  press(Qt::Key_End);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(field->cursorPosition(), field->text().size());
}

}  // namespace
}  // namespace kivo::signintest
