/*
 * Tests Navigator, a stack of pages above a root widget. push returns an awaitable that
 * test::watch tracks, completed with the value passed to pop or with none when a page goes for
 * another reason. Pops, popToFirst, popPage and setRoot with cleared pages take effect through
 * queued calls, so results and deletions usually appear only after h.flush. Also covers message
 * bars per stack entry, focus restore and navigator teardown.
 */
#include "app/core/frame/navigator.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "app/core/widgets/gradient_scaffold.h"
#include "app/core/frame/message_bar.h"
#include "tests/app/core/frame/widget_test_util.h"
#include "tests/support/screen/screen_harness.h"

namespace kivo {
namespace {

// Names the page and its label (name plus "Label") so h.find can reach either one.
QWidget* labelled(const QString& name) {
  auto* page = new QWidget;
  page->setObjectName(name);
  auto* layout = new QVBoxLayout(page);
  auto* label = new QLabel(name, page);
  label->setObjectName(name + "Label");
  layout->addWidget(label);
  return page;
}

class NavigatorTest : public ::testing::Test {
 protected:
  NavigatorTest() { h.navigator().setRoot(labelled("home")); }
  Navigator& nav() { return h.navigator(); }
  test::ScreenHarness h;
};

TEST_F(NavigatorTest, PushCompletesWithThePopResultAfterTheLoopTurns) {
  QPointer<QWidget> page = labelled("details");
  auto out = test::watch(nav().push(page));
  // depth counts pushed pages only, not the root: one push gives 1, and it returns to 0 once the
  // pop is applied.
  EXPECT_EQ(nav().depth(), 1);
  EXPECT_EQ(nav().top(), page);
  EXPECT_TRUE(page->isVisible());

  nav().pop(QString("saved"));
  EXPECT_FALSE(out->done) << "a pop is applied by a queued call";
  EXPECT_EQ(nav().depth(), 1);

  h.flush();
  ASSERT_TRUE(out->done);
  ASSERT_TRUE(out->value.has_value());
  EXPECT_EQ(std::any_cast<QString>(*out->value), "saved");
  EXPECT_EQ(nav().depth(), 0);
  EXPECT_EQ(nav().top(), nav().root());
  EXPECT_TRUE(page.isNull()) << "the popped page is deleted";
}

TEST(NavigatorTeardown, DestroyedWhileAReplacedScreenAwaitsItsDeletion) {
  test::ScreenHarness h;  // the application and theme
  auto navigator = std::make_unique<Navigator>();
  QPointer<QWidget> first = labelled("first");
  navigator->setRoot(first);
  navigator->setRoot(labelled("second"));
  ASSERT_FALSE(first.isNull()) << "the replaced screen goes from the event loop";
  // The replaced screen dies with the navigator; its "destroyed" must not reach the stack.
  navigator.reset();
  EXPECT_TRUE(first.isNull());
}

TEST_F(NavigatorTest, TypedPushGivesNoneForAResultOfAnotherType) {
  // pushFor<int> yields a value only when the pop result holds an int; a QString result completes
  // it with none.
  auto number = test::watch(nav().pushFor<int>(labelled("a")));
  nav().pop(QString("text"));
  h.flush();
  ASSERT_TRUE(number->done);
  EXPECT_FALSE(number->value.has_value());

  auto again = test::watch(nav().pushFor<int>(labelled("b")));
  nav().pop(7);
  h.flush();
  ASSERT_TRUE(again->done);
  EXPECT_EQ(again->value, 7);
}

TEST_F(NavigatorTest, PopToFirstCompletesEveryAwaitingPushWithNone) {
  auto a = test::watch(nav().push(labelled("a")));
  auto b = test::watch(nav().push(labelled("b")));
  auto c = test::watch(nav().push(labelled("c")));
  ASSERT_EQ(nav().depth(), 3);

  // Every pushed page is removed and each awaiting push completes with none, leaving the root
  // visible.
  nav().popToFirst();
  h.flush();
  for (const auto& out : {a, b, c}) {
    ASSERT_TRUE(out->done);
    EXPECT_FALSE(out->value.has_value());
  }
  EXPECT_EQ(nav().depth(), 0);
  EXPECT_TRUE(h.find("homeLabel")->isVisible());
}

TEST_F(NavigatorTest, APageMayPopItselfFromItsOwnClickHandler) {
  bool aliveAfterPop = false;
  QPointer<QWidget> page;
  page = test::pageWithButton("done", [&] {
    nav().pop(42);
    // Still alive inside its own handler: deletion waits for the loop.
    aliveAfterPop = !page.isNull() && page->isVisible();
  });
  auto out = test::watch(nav().push(page));

  ASSERT_TRUE(h.click("done"));
  EXPECT_TRUE(aliveAfterPop);
  ASSERT_TRUE(out->done);
  EXPECT_EQ(std::any_cast<int>(*out->value), 42);
  // The page is deleted only after its click handler has returned.
  EXPECT_TRUE(page.isNull());
}

TEST_F(NavigatorTest, AScaffoldsBackButtonPopsThePageHoldingIt) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* scaffold = new GradientScaffold("Страница", page);
  layout->addWidget(scaffold);
  auto below = test::watch(nav().push(labelled("below")));
  auto out = test::watch(nav().push(page));

  ASSERT_TRUE(h.click("back"));
  h.flush();
  ASSERT_TRUE(out->done);
  EXPECT_FALSE(out->value.has_value());
  // The scaffold's back button pops only the page that holds it; the page below keeps waiting.
  EXPECT_FALSE(below->done) << "only the page holding the button goes";
  EXPECT_EQ(nav().depth(), 1);
}

TEST_F(NavigatorTest, PopsActOnThePagesOfTheirCallNotOnPagesPushedAfter) {
  auto first = test::watch(nav().push(labelled("first")));
  nav().pop();  // replacing the top page: pop, then push the next one at once
  QWidget* next = labelled("second");
  auto second = test::watch(nav().push(next));
  h.flush();
  EXPECT_TRUE(first->done);
  EXPECT_FALSE(second->done) << "the page pushed after the pop stays";
  EXPECT_EQ(nav().top(), next);

  QWidget* third = labelled("third");
  auto t3 = nav().push(third);
  nav().pop();
  nav().pop();  // a second press before the loop turns pops the same page
  h.flush();
  // The duplicate pop removed nothing else: only third is gone and next is on top again.
  EXPECT_EQ(nav().depth(), 1);
  EXPECT_EQ(nav().top(), next);
}

TEST_F(NavigatorTest, PopPageTakesThePageAndThoseAboveIt) {
  QWidget* pageA = labelled("a");
  QWidget* pageB = labelled("b");
  auto a = test::watch(nav().push(pageA));
  auto b = test::watch(nav().push(pageB));
  auto c = test::watch(nav().push(labelled("c")));

  // b gets the given result, c above it completes with none, and a below it is untouched.
  nav().popPage(pageB, QString("b-result"));
  h.flush();
  EXPECT_FALSE(a->done);
  ASSERT_TRUE(b->done && c->done);
  EXPECT_EQ(std::any_cast<QString>(*b->value), "b-result");
  EXPECT_FALSE(c->value.has_value());
  EXPECT_EQ(nav().top(), pageA);
}

TEST_F(NavigatorTest, SetRootReplacesOnlyTheBottomEntry) {
  QPointer<QWidget> oldRoot = nav().root();
  QWidget* page = labelled("page");
  auto out = test::watch(nav().push(page));

  // Without clearPages only the root is replaced; the old root is deleted after the flush and the
  // pushed page stays on top.
  nav().setRoot(labelled("other"));
  h.flush();
  EXPECT_TRUE(oldRoot.isNull());
  EXPECT_EQ(nav().root()->objectName(), "other");
  EXPECT_EQ(nav().depth(), 1);
  EXPECT_EQ(nav().top(), page);
  EXPECT_FALSE(out->done);

  // With clearPages true, depth drops at once, but the awaiting push completes with none only
  // after the flush.
  nav().setRoot(labelled("signedOut"), /*clearPages=*/true);
  EXPECT_EQ(nav().depth(), 0);
  EXPECT_FALSE(out->done) << "results arrive from the event loop";
  h.flush();
  ASSERT_TRUE(out->done);
  EXPECT_FALSE(out->value.has_value());
  EXPECT_EQ(nav().top()->objectName(), "signedOut");
}

TEST_F(NavigatorTest, PagesIgnoreTheirSizeHintsSoTheLargestDoesNotSizeTheWindow) {
  auto* big = labelled("big");
  big->setMinimumSize(2000, 3000);
  auto waiting = nav().push(big);
  // The ignored size policy keeps a 2000×3000 minimum from growing the 400×720 window.
  EXPECT_EQ(big->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
  EXPECT_EQ(h.window().size(), QSize(400, 720));
}

TEST_F(NavigatorTest, MessagesGoToTheEntryHoldingTheWidget) {
  auto waiting = nav().push(labelled("page"));
  QWidget* rootLabel = h.find("homeLabel");
  QWidget* pageLabel = h.find("pageLabel");

  // showMessage finds the stack entry holding the widget. A label on the pushed page uses the top
  // bar, and a root label uses the root entry's own bar.
  showMessage(pageLabel, "Сохранено");
  EXPECT_EQ(nav().messages().text(), "Сохранено");
  EXPECT_TRUE(nav().messagesFor(pageLabel).isShowing());

  showMessage(rootLabel, "Для главной", true);
  MessageBar& rootBar = nav().messagesFor(rootLabel);
  EXPECT_NE(&rootBar, &nav().messages());
  EXPECT_EQ(rootBar.text(), "Для главной");
  EXPECT_TRUE(rootBar.isError());

  EXPECT_EQ(Navigator::of(pageLabel), &nav());
  EXPECT_EQ(Navigator::of(rootLabel), &nav());

  // A widget under no navigator gets null from of, and showMessage on it changes no bar.
  QLabel stray("outside");
  EXPECT_EQ(Navigator::of(&stray), nullptr);
  showMessage(&stray, "nowhere");  // held by no navigator: nothing happens
  EXPECT_EQ(nav().messages().text(), "Сохранено");
}

TEST_F(NavigatorTest, AMessageAfterPoppingShowsOnThePageBeneath) {
  MessageBar& rootBar = nav().messagesFor(nav().root());
  // Inside the same handler, messages() called after pop already resolves to the entry beneath, so
  // the text lands on the root's bar rather than on the page being removed.
  auto waiting = nav().push(test::pageWithButton("save", [this] {
    nav().pop();
    nav().messages().showText("Сервер добавлен");
  }));
  ASSERT_TRUE(h.click("save"));
  EXPECT_EQ(nav().depth(), 0);
  EXPECT_EQ(rootBar.text(), "Сервер добавлен");
  EXPECT_TRUE(rootBar.isVisible());
}

TEST_F(NavigatorTest, FocusReturnsToWhereItWasWhenThePageAboveCloses) {
  auto withFields = [](const QString& name) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLineEdit(page));  // first in the chain: where a lost focus would land
    auto* field = new QLineEdit(page);
    field->setObjectName(name);
    layout->addWidget(field);
    return page;
  };
  nav().setRoot(withFields("search"));
  h.flush();
  h.find("search")->setFocus();
  auto waiting = nav().push(withFields("name"));
  h.find("name")->setFocus();
  nav().pop();
  h.flush();
  // Focus goes back to the field that had it, not to the first field in the focus chain.
  EXPECT_EQ(h.window().focusWidget(), h.find("search"));
}

TEST(NavigatorLifetime, GoingAwayCompletesAwaitingPushesWithNone) {
  test::ensureWidgetApplication();
  auto* nav = new Navigator;
  auto out = test::watch(nav->push(new QWidget));
  // Deleting the navigator with a push still waiting defers the completion until events are
  // processed; it then completes with none.
  delete nav;
  EXPECT_FALSE(out->done) << "nothing resumes inside the destructor";
  QCoreApplication::processEvents();
  ASSERT_TRUE(out->done);
  EXPECT_FALSE(out->value.has_value());
}

}  // namespace
}  // namespace kivo
