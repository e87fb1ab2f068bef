/*
 * Drives the payment screen against a dev backend and a scripted fixture server to pin its status
 * polling, activation, cancelling and link opening. The Payment fixture opens an expired account
 * and creates a real invoice through the API service. It then pushes a picker widget and the
 * screen onto the navigator, so leaving the screen can be told from popping everything. Status
 * checks and activations are counted as requests to their paths, and poll time moves only through
 * h->advance, so each tick is explicit. PaymentOrder swaps in status answers with per-request
 * delays, so two checks can land out of order.
 */
#include "app/features/payment/payment_screen.h"

#include <mutex>

#include "app/core/api/api_service.h"
#include "app/core/http/http_client.h"
#include "app/core/widgets/gradient_button.h"
#include "app/core/services/link_opener.h"
#include "engine/testing/desktop_fakes.h"
#include "tests/support/harness/commerce_harness.h"

namespace kivo::commercetest {
namespace {

using engine::UrlLaunchMode;

// Tests must call start or push before reading invoice, statusPath or page, since those steps are
// what set them.
class Payment : public Commerce {
 protected:
  // A real invoice of the dev backend for "expired", and its page on top of a picker stand-in.
  PaymentScreen* start(std::string url = "use-backend") {
    open("expired");
    // The invoice is made for the "month" tariff, and its id fixes statusPath, which checks()
    // counts requests to.
    PaymentCreate created =
        test::runTask(h->container().read(apiServiceProvider)->createPayment("month", {}));
    invoice = created.invoiceId;
    statusPath = "/api/payment/" + invoice;
    // With no argument the sentinel "use-backend" is replaced by the backend's own payment
    // address; any other string, even an empty one, is passed to the screen as given.
    if (url == "use-backend") url = created.paymentUrl;
    return push(QString::fromStdString(url));
  }
  PaymentScreen* push(const QString& url) {
    AppContext c = ctx();
    // The picker sits under the screen so a return to it (top named "picker") can be told from
    // both leaving (depth 0).
    auto* picker = new QWidget;
    picker->setObjectName("picker");
    h->navigator().push(picker);
    page = new PaymentScreen(c, QString::fromStdString(invoice), url, "1 месяц");
    h->navigator().push(page);
    // flush lets the screen do its start-up work, opening the link and sending the first check,
    // before the test looks.
    h->flush();
    return page;
  }
  size_t checks() const { return requestsTo(statusPath); }
  size_t activations() const { return requestsTo("/api/payment/activate"); }
  bool accountActive() {
    // This asks the backend, not the screen, so it still answers after the screen has been
    // deleted.
    auto sub = test::runTask(h->container().read(apiServiceProvider)->subscription());
    return sub.isActive();
  }

  std::string invoice;
  std::string statusPath;
  // QPointer turns null once the screen is deleted, which the back-button test waits for.
  QPointer<PaymentScreen> page;
};

TEST_F(Payment, TheFirstCheckGoesAtOnceThenEveryThreeSeconds) {
  start();
  ASSERT_TRUE(waitFor([&] { return checks() == 1; }));
  QTest::qWait(100);
  EXPECT_EQ(checks(), 1u);  // no tick without time passing
  EXPECT_EQ(text("paymentTitle"), "Ожидаем оплату");
  EXPECT_EQ(text("paymentText"),
            "Тариф: 1 месяц\nОкно оплаты открыто. После оплаты подписка активируется "
            "автоматически.");
  // Exactly one launch, in the in-app view, at the dev backend's pay page for this invoice.
  ASSERT_EQ(h->urls().launched.size(), 1u);
  EXPECT_EQ(h->urls().launched[0].mode, UrlLaunchMode::kInAppView);
  EXPECT_EQ(h->urls().launched[0].url, dev().baseUrl() + "/dev/pay/" + invoice);
  // One poll interval of harness time must bring exactly the second check, and polling is still
  // on.
  h->advance(PaymentScreen::kPollInterval);
  ASSERT_TRUE(waitFor([&] { return checks() == 2; }));
  EXPECT_TRUE(page->isPolling());
}

TEST_F(Payment, PaidActivatesOnceAndReturnsToTheFirstPage) {
  start();
  ASSERT_TRUE(waitFor([&] { return checks() == 1; }));
  // The listener is held for the whole test so subscriptionProvider gets a value to compare before
  // and after activation.
  auto watch = h->container().listen(subscriptionProvider, [](const auto&) {});
  ASSERT_TRUE(waitFor([&] { return h->container().read(subscriptionProvider).hasValue(); }));
  EXPECT_FALSE(h->container().read(subscriptionProvider).value().isActive());
  ASSERT_TRUE(dev().finishPayment(invoice, true));
  // Two checks answer "succeeded" while both are in flight: one activation.
  dev().setPaymentStatusDelay(300ms);
  // The tick and the click together put two checks in flight under the 300 ms delay; both see
  // "succeeded".
  h->advance(PaymentScreen::kPollInterval);
  ASSERT_TRUE(h->click("checkPayment"));
  // Depth 0 means both the screen and the picker left the navigator after activation.
  ASSERT_TRUE(waitFor([&] { return h->navigator().depth() == 0; }));
  EXPECT_EQ(activations(), 1u);
  // The in-app payment view is closed at least once on success.
  EXPECT_GE(h->urls().inAppCloses, 1);
  ASSERT_TRUE(waitFor([&] {
    auto s = h->container().read(subscriptionProvider);
    return s.hasValue() && s.value().isActive();
  }));
  // Waiting past the 300 ms delay lets the second answer land; it must not trigger a second
  // activation.
  QTest::qWait(400);
  EXPECT_EQ(activations(), 1u);
}

TEST_F(Payment, AFailedActivationKeepsThePaidCardAndRetries) {
  start();
  ASSERT_TRUE(dev().finishPayment(invoice, true));
  dev().failNextActivation();
  // The first check may have been answered before the invoice was paid; if no settled succeeded
  // card shows within 5 s, the comma expression advances one interval and waits again.
  ASSERT_TRUE(waitFor([&] { return page->status() == "succeeded" && !page->isActivating(); }, 5s) ||
              (h->advance(PaymentScreen::kPollInterval),
               waitFor([&] { return page->status() == "succeeded" && !page->isActivating(); })));
  EXPECT_EQ(text("paymentTitle"), "Оплата прошла");
  EXPECT_EQ(message(), "Не удалось активировать подписку, попробуйте ещё раз");
  // Once paid, polling stops even though activation failed; the button's retry makes the second
  // activation request.
  EXPECT_FALSE(page->isPolling());
  ASSERT_TRUE(h->click("activateButton"));
  ASSERT_TRUE(waitFor([&] { return h->navigator().depth() == 0; }));
  EXPECT_EQ(activations(), 2u);
}

TEST_F(Payment, CanceledShowsItsCardAndChoosingATariffGoesBack) {
  start();
  ASSERT_TRUE(dev().finishPayment(invoice, false));
  h->advance(PaymentScreen::kPollInterval);
  ASSERT_TRUE(waitFor([&] { return page->status() == "canceled"; }));
  EXPECT_EQ(text("paymentTitle"), "Платёж отменён");
  EXPECT_FALSE(page->isPolling());
  ASSERT_TRUE(h->click("chooseTariffButton"));
  ASSERT_TRUE(waitFor([&] { return h->navigator().top()->objectName() == "picker"; }));
  const size_t after = checks();
  // Ten seconds is more than three intervals, so a live poll would have added checks.
  h->advance(10s);
  QTest::qWait(100);
  EXPECT_EQ(checks(), after);  // closed on a settled word: no last check
}

TEST_F(Payment, AnyWordButPendingStopsThePollAndOnlyTheManualCheckAsksAgain) {
  start();
  ASSERT_TRUE(waitFor([&] { return checks() == 1; }));
  // From here the backend answers "processing" for the status.
  dev().setPaymentStatusWord("processing");
  // A tick while the first answer is still on its way is skipped: tick until the word lands.
  ASSERT_TRUE(waitFor([&] {
    if (page->status() == "processing") return true;
    h->advance(PaymentScreen::kPollInterval);
    QTest::qWait(20);
    return page->status() == "processing";
  }));
  EXPECT_EQ(text("paymentTitle"), "Ожидаем оплату");
  EXPECT_FALSE(page->isPolling());
  const size_t before = checks();
  // Three intervals pass with no request, proving any non-pending word stopped the poll.
  h->advance(3 * PaymentScreen::kPollInterval);
  QTest::qWait(100);
  EXPECT_EQ(checks(), before);

  // Clearing the scripted word lets the backend answer with the invoice's own state, which here
  // reads "pending".
  dev().setPaymentStatusWord("");
  ASSERT_TRUE(h->click("checkPayment"));
  ASSERT_TRUE(waitFor([&] { return !page->isChecking(); }));
  EXPECT_EQ(checks(), before + 1);
  EXPECT_EQ(page->status(), "pending");
  EXPECT_EQ(message(), "Оплата ещё не поступила. Попробуйте через минуту.");
}

TEST_F(Payment, ALaterManualCheckStillChangesASettledCard) {
  start();
  ASSERT_TRUE(dev().finishPayment(invoice, false));
  h->advance(PaymentScreen::kPollInterval);
  ASSERT_TRUE(waitFor([&] { return page->status() == "canceled"; }));
  dev().setPaymentStatusWord("pending");
  // checkNow is called directly; the answer changes a canceled card back to waiting, yet polling
  // stays off.
  page->checkNow();
  ASSERT_TRUE(waitFor([&] { return page->status() == "pending"; }));
  EXPECT_EQ(text("paymentTitle"), "Ожидаем оплату");
  EXPECT_FALSE(page->isPolling());
}

TEST_F(Payment, AFailedManualCheckSaysWhyWhileAFailedPollStaysSilent) {
  start();
  ASSERT_TRUE(waitFor([&] { return checks() == 1; }));
  QTest::qWait(100);  // the first answer lands, so the next tick is not skipped
  // From here every status request answers 503 with this detail text.
  dev().setFault(statusPath, devbackend::Fault::error(503, "Платёжный сервис недоступен"));

  h->advance(PaymentScreen::kPollInterval);
  ASSERT_TRUE(waitFor([&] { return checks() == 2; }));
  QTest::qWait(50);
  // A failed poll leaves the message empty.
  EXPECT_EQ(message(), "");

  ASSERT_TRUE(h->click("checkPayment"));
  // The manual check is the third request; its failure shows the server's text, keeps the card
  // pending, keeps polling, and re-enables the button.
  ASSERT_TRUE(waitFor([&] { return checks() == 3 && !page->isChecking(); }));
  EXPECT_EQ(message(), "Платёжный сервис недоступен");
  EXPECT_EQ(page->status(), "pending");
  EXPECT_EQ(text("paymentTitle"), "Ожидаем оплату");
  EXPECT_TRUE(page->isPolling());
  EXPECT_TRUE(find<QWidget>("checkPayment")->isEnabled());
}

TEST_F(Payment, OnlyHttpsOrTheLoopbackOpensAndARefusalSaysSo) {
  struct Case {
    QString url;
    bool opens;
  };
  // Only https and plain http to the loopback open; every other scheme opens nothing and shows
  // kLinkRefusedText.
  const std::vector<Case> cases = {
      {"https://pay.example/inv", true}, {"http://127.0.0.1:9/pay", true},
      {"http://pay.example/inv", false}, {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
  };
  open("expired");
  // No invoice is created here; the id only fills the screen's constructor.
  invoice = "inv-none";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url.toStdString());
    h->urls().launched.clear();
    h->navigator().messages().dismissText();
    push(c.url);
    EXPECT_EQ(h->urls().launched.size(), c.opens ? 1u : 0u);
    EXPECT_EQ(message(), c.opens ? QString() : QString::fromUtf8(kLinkRefusedText));
    // Returning to the first page removes this case's picker and screen before the next push.
    h->navigator().popToFirst();
    h->flush();
  }
  // The in-app view failing falls back to the browser; an empty address opens nothing.
  h->urls().opens = [](const std::string&, UrlLaunchMode mode) {
    return mode == UrlLaunchMode::kExternalApplication;
  };
  h->urls().launched.clear();
  push("https://pay.example/inv");
  ASSERT_EQ(h->urls().launched.size(), 1u);
  EXPECT_EQ(h->urls().launched[0].mode, UrlLaunchMode::kExternalApplication);
  h->urls().launched.clear();
  push("");
  EXPECT_TRUE(h->urls().launched.empty());
  EXPECT_EQ(message(), QString());
}

TEST_F(Payment, GivingUpCancelsAndNothingIsAskedAfterwards) {
  start();
  ASSERT_TRUE(waitFor([&] { return checks() == 1; }));
  ASSERT_TRUE(h->click("cancelPayment"));
  ASSERT_TRUE(waitFor([&] { return h->navigator().top()->objectName() == "picker"; }));
  // Giving up sends one request to the pending endpoint, then returns to the picker.
  EXPECT_EQ(requestsTo("/api/payment/pending"), 1u);
  // Fifteen seconds is five intervals; no further check may follow the first.
  h->advance(15s);
  QTest::qWait(100);
  EXPECT_EQ(checks(), 1u);
}

TEST_F(Payment, GivingUpWithTheBackendDownStillCloses) {
  start();
  ASSERT_TRUE(waitFor([&] { return checks() == 1; }));
  // The cancel request's connection is dropped, yet the screen must still close.
  dev().setFault("/api/payment/pending", devbackend::Fault::dropped());
  ASSERT_TRUE(h->click("cancelPayment"));
  ASSERT_TRUE(waitFor([&] { return h->navigator().top()->objectName() == "picker"; }));
}

TEST_F(Payment, APageClosedWhileWaitingChecksOnceMoreAndActivatesALatePayment) {
  start();
  ASSERT_TRUE(waitFor([&] { return checks() == 1 && page->status() == "pending"; }));
  // The invoice is paid while the screen still holds "pending", so only the check sent on closing
  // can see it.
  ASSERT_TRUE(dev().finishPayment(invoice, true));  // paid just before the user went back
  ASSERT_TRUE(h->click("back"));
  ASSERT_TRUE(waitFor([&] { return page.isNull(); }));
  ASSERT_TRUE(waitFor([&] { return activations() == 1; }));
  // Two checks: the first automatic one and the one sent on closing, with no poll after.
  EXPECT_EQ(checks(), 2u);  // the last check, no poll
  h->advance(15s);
  QTest::qWait(100);
  EXPECT_EQ(checks(), 2u);
  EXPECT_TRUE(accountActive());
}

// Status answers scripted per request, to deliver them out of order.
class PaymentOrder : public Commerce {
 protected:
  void SetUp() override {
    Commerce::SetUp();
    server.serveHealthy();
    server.on("GET", "/api/payment/inv-1", [this](const RecordedRequest&) {
      // The lock keeps the counter bump and the answer pick together if requests overlap.
      std::lock_guard lock(mutex);
      // Each request takes the next scripted answer, and requests past the end reuse the last:
      // with two answers, calls 0, 1, 2 get answers 0, 1, 1.
      const size_t n = calls++;
      const auto& [word, delay] = answers.at(std::min(n, answers.size() - 1));
      return Route::json(200, {{"status", word}}, delay);
    });
  }
  void run() {
    open("", server.baseUrl());
    AppContext c = ctx();
    // An empty address opens no link, so only the status checks are exercised.
    page = new PaymentScreen(c, "inv-1", "", "1 месяц");
    h->navigator().push(page);
    h->flush();
    // The first (automatic) check is slow; a manual one overtakes it. The first must have
    // reached the server before the second goes, or the slow answer falls to the newer one.
    ASSERT_TRUE(waitFor([&] { return server.requestsTo("/api/payment/inv-1").size() == 1; }));
    ASSERT_TRUE(h->click("checkPayment"));
    ASSERT_TRUE(waitFor([&] { return server.requestsTo("/api/payment/inv-1").size() == 2; }));
    // Both answers are in, the slow older one last.
    ASSERT_TRUE(waitFor([] { return http::requestsInFlight() == 0; }));
    // flush hands both answers to the screen before the test reads its status.
    h->flush();
  }

  FixtureServer server;
  std::mutex mutex;
  size_t calls = 0;
  std::vector<std::pair<std::string, std::chrono::milliseconds>> answers;
  QPointer<PaymentScreen> page;
};

TEST_F(PaymentOrder, AnOlderAnswerNeverReplacesANewerOne) {
  // "processing" lands 400 ms late, after "canceled"; the older answer must be dropped.
  answers = {{"processing", 400ms}, {"canceled", 0ms}};
  run();
  EXPECT_EQ(page->status(), "canceled");
}

TEST_F(PaymentOrder, ALatePendingNeverReplacesASettledWord) {
  // A late "pending" must not undo the settled "canceled" card or its title.
  answers = {{"pending", 400ms}, {"canceled", 0ms}};
  run();
  EXPECT_EQ(page->status(), "canceled");
  EXPECT_EQ(text("paymentTitle"), "Платёж отменён");
}

}  // namespace
}  // namespace kivo::commercetest
