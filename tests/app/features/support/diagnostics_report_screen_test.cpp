/*
 * Checks the diagnostics report page in two ways: a table test of the static subscription line,
 * and the page opened against the shared dev backend, pushed over a plain root as the settings
 * push it. Every test resets the backend and the log store and pins the app and OS version
 * readers, so the report's header is fixed. The report is read from the page's text box. What was
 * sent is read back from the POSTs the backend logged for support messages. The navigator's
 * message bars show the outcome, either on the report page or on the root beneath it.
 */
#include "app/features/support/diagnostics_report_screen.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "app/core/diagnostics/log_store.h"
#include "app/core/frame/message_bar.h"
#include "app/core/vpn/awg_vpn.h"
#include "engine/local_messenger.h"
#include "engine/standard_codec.h"
#include "tests/support/harness/signed_in_harness.h"
#include "tests/support/screen/focus_probe.h"

namespace kivo {
namespace {

using screentest::devBackend;
using screentest::SignedInHarness;

struct LineCase {
  const char* status;
  std::optional<int64_t> daysLeft;
  const char* line;
};

// Only "active" reads as active, and only then is the day count appended, a count of 0 included.
// Any other status reads "не активна", including "trial" with a day left.
TEST(DiagnosticsSubscriptionLine, FollowsStatusAndDaysLeft) {
  const LineCase cases[] = {
      {"active", 12, "активна, осталось 12 дн."}, {"active", 0, "активна, осталось 0 дн."},
      {"active", std::nullopt, "активна"},        {"expired", 3, "не активна"},
      {"new_user", std::nullopt, "не активна"},   {"trial", 1, "не активна"},
  };
  for (const auto& c : cases) {
    Subscription s;
    s.status = c.status;
    s.daysLeft = c.daysLeft;
    EXPECT_EQ(DiagnosticsReportScreen::subscriptionLine(s), c.line) << c.status;
  }
}

class DiagnosticsTest : public ::testing::Test {
 protected:
  // The backend and the log store are shared, so each test clears what the last one left. The
  // pinned readers make the header "Версия: 1.2.8 (61)" that the report test checks.
  void SetUp() override {
    devBackend().reset();
    devBackend().clearRequests();
    LogStore::i().clear();
    LogStore::i().setVersionReader([] { return LogStore::AppVersion{"1.2.8", "61"}; });
    LogStore::i().setOsVersionReader([] { return std::string("10.0.19045"); });
  }
  // The messenger one test hands to AwgVpn is a local of that test, so it is taken away again
  // before the next test runs.
  void TearDown() override { AwgVpn::useMessenger(nullptr); }

  // The report page pushed over a plain root page, as the settings push it.
  DiagnosticsReportScreen* open(SignedInHarness& h) {
    // The root is kept so that the message shown on the page beneath after a successful send can
    // be found.
    root = new QWidget;
    h.navigator().setRoot(root);
    auto ctx = h.context();
    auto* screen = new DiagnosticsReportScreen(ctx);
    pushed = h.navigator().push(screen);
    h.flush();
    return screen;
  }
  QString shown(SignedInHarness& h) { return h.find<QPlainTextEdit>("report")->toPlainText(); }
  // Collects the "body" field of each POST to support messages, or an empty string where a body
  // has none. The dev backend logs refused requests as well.
  std::vector<std::string> sentBodies() {
    std::vector<std::string> bodies;
    for (const auto& r : devBackend().requestsTo("/api/support/messages")) {
      if (r.method != "POST") continue;
      bodies.push_back(nlohmann::json::parse(r.body).value("body", std::string()));
    }
    return bodies;
  }

  QWidget* root = nullptr;
  std::optional<QCoro::Task<std::optional<std::any>>> pushed;
};

// The first harness, in its own scope, opens the page while nothing watches the subscription, so
// the report carries the log line but no subscription line. The second harness keeps a listener on
// the subscription provider until its value has loaded, and the report then carries the active
// line with that value's day count.
TEST_F(DiagnosticsTest, ReportCarriesTheSubscriptionOnlyWhenItIsKnown) {
  LogStore::i().add("connect requested", "VPN");
  {
    SignedInHarness h;
    open(h);
    EXPECT_EQ(shown(h).toStdString().find("Подписка"), std::string::npos);
    EXPECT_NE(shown(h).indexOf("[VPN] connect requested"), -1);
  }
  SignedInHarness h;
  // Something on screen (the VPN home) already watches the subscription.
  auto watching = h.container().listen(subscriptionProvider, [](const auto&) {});
  ASSERT_TRUE(h.waitFor([&] { return h.container().read(subscriptionProvider).hasValue(); }));
  const auto days = h.container().read(subscriptionProvider).value().daysLeft;
  ASSERT_TRUE(days.has_value());
  auto* screen = open(h);
  EXPECT_TRUE(screen->isReportReady());
  EXPECT_NE(shown(h).indexOf(QString("\nПодписка: активна, осталось %1 дн.\n").arg(*days)), -1);
  EXPECT_TRUE(shown(h).startsWith("── Диагностика Kivo ──\nВерсия: 1.2.8 (61)\n"));
}

// The handler keeps the host's reply instead of answering, so the tunnel lines never arrive and
// the report stays the placeholder. The send button must still work, and the placeholder text is
// what gets posted.
TEST_F(DiagnosticsTest, TheSendButtonIsActiveBeforeTheReportIsBuilt) {
  // The host answers the tunnel-lines query only when told to.
  engine::LocalMessenger messenger;
  engine::BinaryReply held;
  messenger.SetMessageHandler(
      "kivo/awg_vpn", [&](const uint8_t*, size_t, engine::BinaryReply r) { held = std::move(r); });
  AwgVpn::useMessenger(&messenger);
  SignedInHarness h;
  auto* screen = open(h);
  EXPECT_EQ(shown(h), DiagnosticsReportScreen::kPlaceholder);
  auto* send = h.find<QAbstractButton>("sendReport");
  EXPECT_TRUE(send->isEnabled());
  ASSERT_TRUE(h.click("sendReport"));
  // The send may already have finished by the time this runs, so either state passes.
  EXPECT_TRUE(screen->isSending() || !sentBodies().empty());
  ASSERT_TRUE(h.waitFor([&] { return !sentBodies().empty(); }));
  EXPECT_EQ(sentBodies(), std::vector<std::string>{"Загрузка…"});
  // Answering the held reply with a success envelope of one tunnel line lets the pending query
  // finish before the test ends.
  ASSERT_TRUE(held);
  const auto answer = engine::standard_codec::EncodeSuccessEnvelope(
      engine::EncodableValue(engine::EncodableList{engine::EncodableValue(std::string("tun up"))}));
  held(answer.data(), answer.size());
}

TEST_F(DiagnosticsTest, TheSendButtonShowsTheFocusRingAfterTabOnly) {
  SignedInHarness h;
  open(h);
  // An empty fault string means the probe found the ring shown after Tab only; the probe's keys
  // and clicks must post nothing.
  EXPECT_EQ(test::FocusProbe::ringFault(h.find("sendReport"), &h.window()), "");
  EXPECT_TRUE(devBackend().requestsTo("/api/support/messages").empty()) << "no click sent it";
}

// Two logged lines give a count of 2. Clearing empties the log store and leaves the report ending
// in a count of 0, and Copy puts exactly the page's current report on the clipboard.
TEST_F(DiagnosticsTest, ClearEmptiesTheLogAndRebuildsTheReport) {
  LogStore::i().add("connect requested", "VPN");
  LogStore::i().add("reachability ok", "NET");
  SignedInHarness h;
  auto* screen = open(h);
  EXPECT_NE(shown(h).indexOf("События (последние 2):\n"), -1);

  ASSERT_TRUE(h.click("clearReport"));
  EXPECT_TRUE(LogStore::i().lines().empty());
  EXPECT_TRUE(shown(h).endsWith("\n\nСобытия (последние 0):\n"));
  EXPECT_EQ(h.navigator().messagesFor(screen).text(), "Журнал очищен");

  ASSERT_TRUE(h.click("copyReport"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), screen->report());
  EXPECT_EQ(h.navigator().messagesFor(screen).text(), "Скопировано");
}

// The report is read before the tap so that the posted body can be compared with it. While
// sending, the button reads "Отправка…"; success pops the page and shows a message on the root
// that is not an error.
TEST_F(DiagnosticsTest, SentBodyIsTheReportAndTheSuccessShowsOnThePageBeneath) {
  LogStore::i().add("tunnel failed", "VPN");
  SignedInHarness h;
  auto* screen = open(h);
  const std::string report = screen->report().toStdString();
  ASSERT_TRUE(h.click("sendReport"));
  EXPECT_TRUE(screen->isSending());
  EXPECT_EQ(h.find<QAbstractButton>("sendReport")->text(), "Отправка…");
  ASSERT_TRUE(h.waitFor([&] { return h.navigator().depth() == 0; }));

  EXPECT_EQ(sentBodies(), std::vector<std::string>{report});
  auto& beneath = h.navigator().messagesFor(root);
  EXPECT_TRUE(beneath.isShowing());
  EXPECT_EQ(beneath.text(), "Диагностика отправлена в поддержку");
  EXPECT_FALSE(beneath.isError());
}

// The 503 answer is delayed 200 ms so that the second press lands while the first request is out.
// Only one request reaches the backend, the page stays with an error message and the button's
// label returns. After the faults are cleared, a new send succeeds and pops the page.
TEST_F(DiagnosticsTest, AFailedSendKeepsThePageAndTheButtonComesBack) {
  devBackend().setFault("/api/support/messages",
                        devbackend::Fault::error(503, "Поддержка временно недоступна")
                            .on("POST")
                            .delayedBy(std::chrono::milliseconds(200)));
  SignedInHarness h;
  auto* screen = open(h);
  ASSERT_TRUE(h.click("sendReport"));
  // A second press while the first is on its way sends nothing more.
  h.find<QAbstractButton>("sendReport")->click();
  ASSERT_TRUE(h.waitFor([&] { return !screen->isSending(); }));

  EXPECT_EQ(h.navigator().depth(), 1);
  auto& bar = h.navigator().messagesFor(screen);
  EXPECT_EQ(bar.text(), "Не удалось отправить: Поддержка временно недоступна");
  EXPECT_TRUE(bar.isError());
  EXPECT_EQ(h.find<QAbstractButton>("sendReport")->text(), "Отправить в поддержку");
  EXPECT_EQ(devBackend().requestsTo("/api/support/messages").size(), 1u);

  devBackend().clearFaults();
  ASSERT_TRUE(h.click("sendReport"));
  ASSERT_TRUE(h.waitFor([&] { return h.navigator().depth() == 0; }));
  EXPECT_EQ(sentBodies().size(), 2u);  // the refused one is logged too
}

}  // namespace
}  // namespace kivo
