// The support tab: which card the unread count shows, the flip back after reading, and the
// messenger links in their order.

#include <set>

#include "app/core/api/api_exception.h"
#include "app/core/providers/providers.h"
#include "app/features/support/support_contact.h"
#include "app/features/support/support_tab.h"
#include "tests/app/features/support/chat_fixture.h"
#include "tests/support/screen/focus_probe.h"

namespace kivo::supporttest {
namespace {

// The unread count as a test sets it; a negative `fail` value makes the fetch fail.
struct UnreadScript {
  int64_t count = 0;
  bool fail = false;
  std::chrono::milliseconds delay{0};
};

QCoro::Task<int64_t> scriptedUnread(std::shared_ptr<UnreadScript> script) {
  if (script->delay.count() > 0) co_await TimeSource::current().sleepFor(script->delay);
  if (script->fail) throw ApiException("Нет сети");
  const int64_t count = script->count;
  co_return count;
}

class TabCards : public ::testing::Test {
 protected:
  TabCards() {
    test::ensureWidgetApplication();
    std::vector<Override> overrides;
    auto held = script;
    overrides.push_back(
        supportUnreadProvider.overrideWith([held](Ref) { return scriptedUnread(held); }));
    h = std::make_unique<test::ScreenHarness>(std::move(overrides));
    AppContext ctx = h->context();
    h->navigator().setRoot(new SupportTab(ctx));
    h->window().show();
    h->flush();
  }
  bool shows(const char* card) const {
    QWidget* w = h->find(QString::fromLatin1(card));
    return w && w->isVisible();
  }

  std::shared_ptr<UnreadScript> script = std::make_shared<UnreadScript>();
  std::unique_ptr<test::ScreenHarness> h;
};

TEST_F(TabCards, TheTopCardFollowsTheUnreadCount) {
  struct Case {
    int64_t count;
    bool fail;
    const char* card;
    const char* line;
  };
  const Case cases[] = {
      {3, false, "replyCard",
       "Вам пришло 3 новых ответа. Откройте чат, чтобы прочитать и продолжить переписку."},
      {0, false, "helpCard", nullptr},
      {1, false, "replyCard",
       "Вам пришёл 1 новый ответ. Откройте чат, чтобы прочитать и продолжить переписку."},
      {-1, false, "helpCard", nullptr},  // the expired sign-in, which the shell handles
      {21, false, "replyCard",
       "Вам пришло 21 новых ответов. Откройте чат, чтобы прочитать и продолжить переписку."},
      {0, true, "helpCard", nullptr},
  };
  for (const Case& c : cases) {
    script->count = c.count;
    script->fail = c.fail;
    h->container().invalidate(supportUnreadProvider);
    h->advance(std::chrono::seconds(40));  // lets a failing fetch give up its retries
    EXPECT_TRUE(shows(c.card)) << c.count;
    EXPECT_FALSE(shows(std::string(c.card) == "helpCard" ? "replyCard" : "helpCard")) << c.count;
    if (c.line) {
      EXPECT_TRUE(h->texts().contains(QString::fromUtf8(c.line))) << c.count;
      EXPECT_FALSE(shows("openHelper")) << "the reply card replaces the helper's buttons";
    } else {
      EXPECT_TRUE(shows("openHelper"));
      EXPECT_TRUE(shows("openTelegram"));
    }
  }
}

TEST_F(TabCards, TheQuestionsStandTheHouseSpacingApart) {
  h->advance(std::chrono::seconds(1));
  // 14 under the top card, 12 between the questions, also with one of them open.
  auto gaps = [&] {
    std::vector<int> out;
    QWidget* above = h->find("supportTop");
    for (int i = 0; i < 4; ++i) {
      QWidget* card = h->find(QStringLiteral("faq_%1").arg(i));
      out.push_back(card->y() - (above->y() + above->height()));
      above = card;
    }
    return out;
  };
  EXPECT_EQ(gaps(), (std::vector<int>{14, 12, 12, 12}));
  ASSERT_TRUE(h->click("faqHeader_1"));
  h->flush();
  EXPECT_EQ(gaps(), (std::vector<int>{14, 12, 12, 12}));
}

TEST_F(TabCards, TabWalksTheTopCardThenTheQuestionsEachWithItsRing) {
  // The help card, then the reply card that replaces it: both come before the questions.
  for (int64_t count : {0, 2}) {
    script->count = count;
    h->container().invalidate(supportUnreadProvider);
    h->advance(std::chrono::seconds(1));
    h->flush();
    std::vector<QString> chain;
    QWidget* first = h->find("openChat");
    ASSERT_NE(first, nullptr) << count;
    QWidget* w = first;
    do {
      if (w->isVisible() && (w->focusPolicy() & Qt::TabFocus)) chain.push_back(w->objectName());
      w = w->nextInFocusChain();
    } while (w != first && chain.size() < 12);
    std::vector<QString> expected;
    if (count == 0) {
      expected = {"openChat", "openHelper", "openTelegram"};
    } else {
      expected = {"openChat"};
    }
    for (int i = 0; i < 4; ++i) expected.push_back(QStringLiteral("faqHeader_%1").arg(i));
    chain.resize(std::min(chain.size(), expected.size()));
    EXPECT_EQ(chain, expected) << count;
  }
  script->count = 0;
  h->container().invalidate(supportUnreadProvider);
  h->advance(std::chrono::seconds(1));
  h->flush();
  for (const char* name : {"faqHeader_0", "openTelegram"}) {
    QWidget* control = h->find(QString::fromLatin1(name));
    ASSERT_NE(control, nullptr) << name;
    EXPECT_EQ(test::FocusProbe::ringFault(control, &h->window()), "") << name;
  }
}

TEST_F(TabCards, TheReplyCardStaysWhileTheCountIsRefetched) {
  script->count = 2;
  h->container().invalidate(supportUnreadProvider);
  h->advance(std::chrono::milliseconds(10));
  ASSERT_TRUE(shows("replyCard"));

  // The periodic poll: the card must not blink to the help card while the request is out.
  script->count = 0;
  script->delay = std::chrono::milliseconds(800);
  h->container().invalidate(supportUnreadProvider);
  h->advance(std::chrono::milliseconds(400));
  EXPECT_TRUE(h->container().read(supportUnreadProvider).isRefreshing());
  EXPECT_TRUE(shows("replyCard"));
  EXPECT_FALSE(shows("helpCard"));
  h->advance(std::chrono::milliseconds(800));
  EXPECT_TRUE(shows("helpCard"));
  EXPECT_FALSE(shows("replyCard"));
}

TEST_F(TabCards, MessengerLinksAreTriedInOrder) {
  const SupportContact& contact = SupportContact::current();
  const std::string user = contact.telegramUser.toStdString();
  const std::string app = "tg://resolve?domain=" + user;
  const std::string web1 = "https://" + contact.telegramWebHosts[0].toStdString() + "/" + user;
  const std::string web2 = "https://" + contact.telegramWebHosts[1].toStdString() + "/" + user;
  std::vector<std::string> tried;
  std::set<std::string> opening;
  h->urls().opens = [&](const std::string& url, engine::UrlLaunchMode mode) {
    tried.push_back(url);
    EXPECT_EQ(mode, engine::UrlLaunchMode::kExternalApplication);
    return opening.count(url) > 0;
  };
  struct Case {
    bool handler;  // a tg: handler is registered
    std::set<std::string> opens;
    std::vector<std::string> tried;
    bool failureShown;
  };
  const Case cases[] = {
      {true, {app, web1}, {app}, false},
      {true, {web2}, {app, web1, web2}, false},
      {false, {app, web1}, {web1}, false},  // without a handler the web form is reached
      {true, {}, {app, web1, web2}, true},
  };
  for (const Case& c : cases) {
    tried.clear();
    opening = c.opens;
    for (MessageBar* bar : h->window().findChildren<MessageBar*>()) bar->dismissText();
    setTelegramHandlerCheck([handler = c.handler] { return handler; });
    ASSERT_TRUE(h->click("openTelegram"));
    EXPECT_EQ(tried, c.tried);
    bool shown = false;
    for (MessageBar* bar : h->window().findChildren<MessageBar*>()) {
      shown = shown || (bar->isShowing() && bar->text() ==
                                                "Не удалось открыть Telegram. Напишите нам в "
                                                "чат приложения.");
    }
    EXPECT_EQ(shown, c.failureShown);
  }
  setTelegramHandlerCheck({});
}

class TabOverBackend : public SupportFixture {};

TEST_F(TabOverBackend, ReadingTheRepliesFlipsBackToTheHelpCard) {
  open("active");  // the sample conversation holds two replies not read yet
  AppContext ctx = h->context();
  h->navigator().setRoot(new SupportTab(ctx));
  ASSERT_TRUE(waitUntil([&] { return h->find("replyCard") && h->find("replyCard")->isVisible(); }));
  EXPECT_TRUE(h->texts().contains(
      "Вам пришло 2 новых ответа. Откройте чат, чтобы прочитать и продолжить переписку."));
  ASSERT_TRUE(h->click("openChat"));
  ASSERT_TRUE(waitUntil([&] {
    auto* chat = h->find<SupportChatScreen>("SupportChatScreen");
    return chat && !chat->messages().empty();
  }));
  ASSERT_TRUE(h->click("back"));
  ASSERT_TRUE(waitUntil([&] { return h->find("helpCard") && h->find("helpCard")->isVisible(); }));
  EXPECT_FALSE(h->find("replyCard") && h->find("replyCard")->isVisible());
}

}  // namespace
}  // namespace kivo::supporttest
