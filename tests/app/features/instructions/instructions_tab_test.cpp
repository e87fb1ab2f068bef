// The instructions tab against the dev backend: the messenger proxy asked for once and held,
// its refusals, the link check, and the TV address.

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QTest>
#include <QVariantAnimation>

#include "app/core/base/settings.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/turning_chevron.h"
#include "app/features/instructions/instructions_tab.h"
#include "tests/support/fixture_server.h"
#include "tests/support/harness/account_harness.h"
#include "tools/dev_backend/dev_backend.h"

namespace kivo {
namespace {

using accounttest::AccountFrame;
using devbackend::DevBackend;
using devbackend::Fault;

TEST(InstructionsLinks, OnlyTheMessengerOpens) {
  struct Case {
    const char* link;
    bool allowed;
  };
  const Case cases[] = {
      {"tg://proxy?server=1.2.3.4&port=443&secret=dd00", true},
      {"https://t.me/proxy?server=1.2.3.4&port=443&secret=dd00", true},
      {"HTTPS://T.ME/proxy?server=x", true},
      {"https://t.me.evil.example/proxy", false},
      {"https://evil.example/t.me", false},
      {"http://t.me/proxy", false},
      {"https://user@t.me/proxy", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"", false},
  };
  // All cases run in one loop, so the failing link is streamed with each mismatch.
  for (const Case& c : cases) {
    EXPECT_EQ(isMessengerProxyLink(QString::fromUtf8(c.link)), c.allowed) << c.link;
  }
  Settings settings;
  settings.downloadHost = "dl.kivo.example";
  // A fresh Settings with only downloadHost set, e.g. "dl.kivo.example", becomes
  // "dl.kivo.example/tv.apk".
  EXPECT_EQ(tvPackageAddress(settings), QStringLiteral("dl.kivo.example/tv.apk"));
}

// Each test owns a DevBackend. open() builds an AccountFrame for a base URL and token and makes a
// new InstructionsTab its root. The tab pointer is not deleted here and must not be used after
// frame is reset.
class InstructionsTabTest : public ::testing::Test {
 protected:
  // Replaces any earlier frame. The flush lays out the tab before the proxy card header is
  // clicked, so the proxy controls are reachable when the tests look for them.
  InstructionsTab* open(const std::string& baseUrl, const std::string& token) {
    frame = std::make_unique<AccountFrame>(baseUrl, token);
    tab = new InstructionsTab(*frame->ctx);
    frame->frame->navigator().setRoot(tab);
    frame->frame->flush();
    frame->frame->click("telegramProxyCardHeader");
    return tab;
  }
  // waitActive waits until proxyConnect appears. Pass false for logins or faults where it never
  // shows, or the assertion fails.
  void openAs(const std::string& login, bool waitActive = true) {
    open(backend.baseUrl(), backend.signIn(login));
    if (waitActive) {
      ASSERT_TRUE(frame->waitFor([&] { return frame->shown("proxyConnect"); }));
    }
  }
  // Counts ensure-proxy calls; the tests use it to show the link is fetched once and then held.
  int proxyRequests() const {
    return static_cast<int>(backend.requestsTo("/api/subscription/ensure-proxy").size());
  }
  // The URLs the harness recorded as launched, in order.
  const auto& launched() { return frame->frame->urls().launched; }

  DevBackend backend;
  std::unique_ptr<AccountFrame> frame;
  InstructionsTab* tab = nullptr;
};

// The subscription answer is held 3 s, so right after opening the tab is still loading and shows
// the inactive state. Faults are cleared and the frame dropped before the expired login, which
// must still end with no connect button.
TEST_F(InstructionsTabTest, WithoutAnActiveSubscriptionNoButtons) {
  backend.setFault("/api/subscription", Fault::delayed(std::chrono::milliseconds(3000)));
  openAs("active", false);
  // Still loading: not active.
  EXPECT_TRUE(frame->shown("proxyInactive"));
  EXPECT_FALSE(frame->shown("proxyConnect"));
  backend.clearFaults();
  frame.reset();

  openAs("expired", false);
  // The predicate never holds, so this only runs the event loop for 500 ms, letting the expired
  // answer arrive.
  frame->waitFor([] { return false; }, 500);
  EXPECT_TRUE(frame->shown("proxyInactive"));
  EXPECT_FALSE(frame->shown("proxyConnect"));
}

TEST_F(InstructionsTabTest, FirstTapAsksSecondReusesTheLink) {
  openAs("active");
  EXPECT_EQ(frame->buttonText("proxyConnect"), QStringLiteral("Подключить Telegram-прокси"));
  EXPECT_FALSE(frame->shown("proxyCopy"));
  ASSERT_TRUE(frame->frame->click("proxyConnect"));
  ASSERT_TRUE(frame->waitFor([&] { return !launched().empty(); }));
  EXPECT_EQ(proxyRequests(), 1);
  EXPECT_TRUE(QString::fromStdString(launched()[0].url).startsWith(QStringLiteral("tg://proxy")));
  EXPECT_EQ(frame->buttonText("proxyConnect"), QStringLiteral("Открыть в Telegram"));
  EXPECT_TRUE(frame->shown("proxyCopy"));

  ASSERT_TRUE(frame->frame->click("proxyConnect"));
  // A flush is enough here: the held link is launched without waiting on the network, so two
  // launches and still one request.
  frame->frame->flush();
  EXPECT_EQ(launched().size(), 2u);
  EXPECT_EQ(proxyRequests(), 1);

  ASSERT_TRUE(frame->frame->click("proxyCopy"));
  EXPECT_EQ(AccountFrame::clipboard().toStdString(), launched()[0].url);
  EXPECT_EQ(frame->message(), QStringLiteral("Ссылка скопирована"));
}

// A backend error shows its own text, a dropped connection shows a generic message, and a trial
// login gets no link at all. In each case the tab ends idle: not preparing, no link held, the
// first label, no copy button and nothing launched.
TEST_F(InstructionsTabTest, RefusalsLeaveNothingHeld) {
  struct Case {
    const char* what;
    const char* login;
    std::optional<Fault> fault;
    QString message;
  };
  const Case cases[] = {
      {"backend text", "active", Fault::error(403, "Нет доступа к прокси"),
       QStringLiteral("Нет доступа к прокси")},
      {"transport failure", "active", Fault::dropped(),
       QStringLiteral("Не удалось получить прокси. Попробуйте позже.")},
      {"no link", "trial", std::nullopt, QStringLiteral("Прокси доступен при активной подписке.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fault is set before opening so it catches the first ensure-proxy call. Clearing it and
    // dropping the frame at the end gives the next case a clean start.
    if (c.fault) backend.setFault("/api/subscription/ensure-proxy", *c.fault);
    openAs(c.login);
    ASSERT_TRUE(frame->frame->click("proxyConnect"));
    ASSERT_TRUE(frame->waitFor([&] { return frame->message() == c.message; }))
        << frame->message().toStdString();
    EXPECT_FALSE(tab->preparing());
    EXPECT_FALSE(tab->proxyLink().has_value());
    EXPECT_EQ(frame->buttonText("proxyConnect"), QStringLiteral("Подключить Telegram-прокси"));
    EXPECT_FALSE(frame->shown("proxyCopy"));
    EXPECT_TRUE(launched().empty());
    backend.clearFaults();
    frame.reset();
  }
}

// A fixture server stands in for the backend and hands out an https link to another host. The link
// check refuses it, so the open-failure message shows, nothing is launched and no link is kept.
TEST_F(InstructionsTabTest, ALinkThatIsNotTheMessengersIsRefused) {
  test::FixtureServer server;
  server.serveHealthy();
  server.on("GET", "/api/subscription",
            test::Route::json(200, {{"status", "active"}, {"tariff_id", "month"}}));
  server.on("POST", "/api/subscription/ensure-proxy",
            test::Route::json(200, {{"proxy_link", "https://evil.example/proxy"}}));
  open(server.baseUrl(), "token");
  ASSERT_TRUE(frame->waitFor([&] { return frame->shown("proxyConnect"); }));
  ASSERT_TRUE(frame->frame->click("proxyConnect"));
  ASSERT_TRUE(frame->waitFor([&] { return !frame->message().isEmpty(); }));
  EXPECT_EQ(frame->message(), QStringLiteral("Не удалось открыть ссылку"));
  EXPECT_TRUE(launched().empty());
  EXPECT_FALSE(tab->proxyLink().has_value());
}

// The URL opener is replaced so every open fails. On the first press, which fetches, and on the
// second, which reuses the held link, the failure is reported while the link and the "Открыть в
// Telegram" label stay. Only one request is made.
TEST_F(InstructionsTabTest, AMessengerThatDoesNotOpenIsReportedAndTheLinkKept) {
  openAs("active");
  frame->frame->urls().opens = [](const std::string&, auto) { return false; };
  for (int press = 0; press < 2; ++press) {
    SCOPED_TRACE(press == 0 ? "first press" : "with the link held");
    ASSERT_TRUE(frame->frame->click("proxyConnect"));
    ASSERT_TRUE(frame->waitFor([&] { return !frame->message().isEmpty(); }));
    EXPECT_EQ(frame->message(), QStringLiteral("Не удалось открыть Telegram."));
    EXPECT_TRUE(tab->proxyLink().has_value());
    EXPECT_EQ(frame->buttonText("proxyConnect"), QStringLiteral("Открыть в Telegram"));
    // Without clearing the message, the second pass's wait would pass at once on the first pass's
    // text.
    frame->frame->navigator().messagesFor(tab).dismissText();
  }
  EXPECT_EQ(proxyRequests(), 1);
}

// The address shown is computed from the current settings, copied as shown, and carries no "://"
// scheme.
TEST_F(InstructionsTabTest, TvAddressCopiesWithoutScheme) {
  openAs("expired", false);
  ASSERT_TRUE(frame->tap("androidTvCardHeader"));
  const QString expected = tvPackageAddress(Settings::current());
  EXPECT_EQ(frame->text("tvAddress"), expected);
  ASSERT_TRUE(frame->tap("tvCopy"));
  EXPECT_EQ(AccountFrame::clipboard(), expected);
  EXPECT_FALSE(expected.contains(QStringLiteral("://")));
  EXPECT_EQ(frame->message(), QStringLiteral("Ссылка скопирована"));
}

// Opening a card runs two animations of TurningChevron::kTurnMs each: the chevron's turn and the
// body's opacity effect. Midway both stand strictly between their ends. After settling, the
// chevron is at 1, the body is visible and the effect is removed. A second tap turns the chevron
// back to 0 and hides the body.
TEST_F(InstructionsTabTest, ACardTurnsItsChevronAndFadesItsBodyOverTwoHundredMs) {
  openAs("active", false);
  auto* chevron = frame->frame->find<TurningChevron>("androidTvCardChevron");
  ASSERT_NE(chevron, nullptr);
  EXPECT_EQ(chevron->turn(), 0.0);
  frame->frame->scrollIntoView("androidTvCardHeader");
  QWidget* header = frame->frame->find("androidTvCardHeader");
  // An empty reason means the header can take the raw QTest click below; it is checked after
  // scrolling so the click lands on the header.
  ASSERT_EQ(frame->frame->unusableReason(header), QString());
  // Clicked without running the event loop, so the motion stands at its start however slow the
  // machine; the test moves it on through the animations' own clock.
  QTest::mouseClick(header, Qt::LeftButton, {}, header->rect().center());
  QWidget* body = frame->frame->find("androidTvBody");
  ASSERT_NE(body, nullptr);
  auto* fade = qobject_cast<QGraphicsOpacityEffect*>(body->graphicsEffect());
  ASSERT_NE(fade, nullptr);
  // The animations are looked up as children: the turn under the chevron, the fade under the
  // opacity effect.
  auto* turning = chevron->findChild<QVariantAnimation*>();
  auto* fading = fade->findChild<QPropertyAnimation*>();
  ASSERT_NE(turning, nullptr);
  ASSERT_NE(fading, nullptr);
  EXPECT_EQ(turning->state(), QAbstractAnimation::Running);
  EXPECT_EQ(fading->state(), QAbstractAnimation::Running);
  EXPECT_EQ(turning->duration(), TurningChevron::kTurnMs);
  EXPECT_EQ(fading->duration(), TurningChevron::kTurnMs);

  // Half-way, as a user sees it 100 ms after the click.
  turning->setCurrentTime(TurningChevron::kTurnMs / 2);
  fading->setCurrentTime(TurningChevron::kTurnMs / 2);
  EXPECT_GT(chevron->turn(), 0.0);
  EXPECT_LT(chevron->turn(), 1.0);
  EXPECT_TRUE(body->isVisible());
  EXPECT_GT(fade->opacity(), 0.0);
  EXPECT_LT(fade->opacity(), 1.0);
  // Runs both animations to their end.
  frame->frame->settle();
  EXPECT_EQ(chevron->turn(), 1.0);
  EXPECT_TRUE(body->isVisible());
  EXPECT_EQ(body->graphicsEffect(), nullptr);

  // The same header closes the card again.
  ASSERT_TRUE(frame->tap("androidTvCardHeader"));
  frame->frame->settle();
  EXPECT_EQ(chevron->turn(), 0.0);
  EXPECT_FALSE(body->isVisible());
}

// Works for an expired login too; the flush lets the push take effect before the page is looked
// up.
TEST_F(InstructionsTabTest, WebProxyEntryPushesThePage) {
  openAs("expired", false);
  ASSERT_TRUE(frame->frame->click("webProxyEntry"));
  frame->frame->flush();
  EXPECT_NE(frame->frame->find("WebProxyScreen"), nullptr);
}

}  // namespace
}  // namespace kivo
