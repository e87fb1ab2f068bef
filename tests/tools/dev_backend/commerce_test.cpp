/*
 * Exercises the dev backend's commerce routes through the client's API: the tariff list,
 * promo-code answers, a payment taken through the backend's own pay page to an active
 * subscription, cancelled and forced payment states, and news items with their pictures.
 */
#include <httplib.h>

#include <set>

#include "tests/tools/dev_backend/dev_backend_fixture.h"

namespace kivo::devbackendtest {
namespace {

TEST_F(DevBackendTest, TariffsIncludeTrialFamilyAndAnUnusualPeriod) {
  signInAs("nosub");
  std::vector<Tariff> tariffs = runTask(api->tariffs());
  // The sample catalogue has five tariffs, exactly one trial and one family plan among them.
  ASSERT_EQ(tariffs.size(), 5u);
  std::set<int64_t> periods;
  int trials = 0, families = 0;
  for (const auto& t : tariffs) {
    periods.insert(t.durationDays);
    trials += t.isTrial;
    families += t.isFamily;
    EXPECT_FALSE(t.name.empty());
  }
  EXPECT_EQ(trials, 1);
  EXPECT_EQ(families, 1);
  // Besides 365 days, a 45-day period must be offered.
  EXPECT_TRUE(periods.count(45));
  EXPECT_TRUE(periods.count(365));
}

TEST_F(DevBackendTest, PromoCodesCoverEveryAnswer) {
  signInAs("active");
  struct Case {
    std::string code;
    bool valid;
    int64_t percent;
    bool description;
    std::optional<std::string> error;
  };
  // Codes are sent with spaces around them and in differing case (sale20 here, SALE20 later), so
  // the backend trims and matches them regardless of case; an expired code is invalid without an
  // error text, while an unknown one carries one.
  const std::vector<Case> cases = {
      {"sale20", true, 20, true, std::nullopt},
      {"ZERO", true, 0, true, std::nullopt},
      {"FREE100", true, 100, true, std::nullopt},
      {"OVER150", true, 150, true, std::nullopt},
      {"EXPIRED", false, 0, false, std::nullopt},
      {"nothing", false, 0, false, "Промокод не найден"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    PromoValidation v = runTask(api->validatePromo(" " + c.code + " "));
    EXPECT_EQ(v.valid, c.valid);
    EXPECT_EQ(v.discountPercent, c.percent);
    EXPECT_EQ(v.description.has_value(), c.description);
    EXPECT_EQ(v.error, c.error);
  }
  // This code makes the check itself fail as an API error rather than an invalid answer.
  EXPECT_EQ(apiError(api->validatePromo("BROKEN")), "Промокоды временно не проверяются");
}

TEST_F(DevBackendTest, PaymentFollowsThePagesButtonsToActivation) {
  signInAs("nosub");
  PaymentCreate payment = runTask(api->createPayment("month", std::string("SALE20")));
  EXPECT_EQ(payment.amount, 239);
  EXPECT_EQ(payment.tariffName, "1 месяц");
  // The payment page is served by the backend itself under /dev/pay.
  EXPECT_EQ(payment.paymentUrl, backend.baseUrl() + "/dev/pay/" + payment.invoiceId);
  EXPECT_EQ(runTask(api->paymentStatus(payment.invoiceId)), "pending");
  // Activating before the page is paid is refused.
  EXPECT_EQ(apiError(api->activatePayment(payment.invoiceId)), "Платёж ещё не завершён");

  httplib::Client browser("127.0.0.1", backend.port());
  // The backend's own Origin lets the page's form through, since the /dev routes refuse other
  // sites' posts.
  browser.set_default_headers({{"Origin", backend.baseUrl()}});
  auto page = browser.Get("/dev/pay/" + payment.invoiceId);
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("239 ₽"), std::string::npos);
  // Posting the page's pay action is what a user's click sends; the invoice then reads as
  // succeeded.
  ASSERT_TRUE(browser.Post("/dev/pay/" + payment.invoiceId, "action=pay",
                           "application/x-www-form-urlencoded"));
  EXPECT_EQ(runTask(api->paymentStatus(payment.invoiceId)), "succeeded");

  backend.failNextActivation();
  EXPECT_EQ(apiError(api->activatePayment(payment.invoiceId)),
            "Не удалось активировать подписку, попробуйте ещё раз");
  // failNextActivation spoils only one attempt, so this retry activates the month.
  runTask(api->activatePayment(payment.invoiceId));
  Subscription sub = runTask(api->subscription());
  EXPECT_TRUE(sub.isActive());
  EXPECT_EQ(sub.tariffId, "month");
  EXPECT_EQ(sub.daysLeft, 30);
  EXPECT_NO_THROW(runTask(api->awgConfig()));

  // A discount of 100% or more brings the amount to zero, not below.
  EXPECT_EQ(runTask(api->createPayment("year", std::string("FREE100"))).amount, 0);
  EXPECT_EQ(runTask(api->createPayment("year", std::string("OVER150"))).amount, 0);
  EXPECT_EQ(apiError(api->createPayment("weekly", std::nullopt)), "Тариф не найден");
  EXPECT_EQ(apiError(api->paymentStatus("inv-unknown")), "Платёж не найден");
}

TEST_F(DevBackendTest, PendingPaymentsCancelAndTheStatusWordCanBeForced) {
  signInAs("expired");
  PaymentCreate first = runTask(api->createPayment("family", std::nullopt));
  // Cancelling the pending payment leaves its invoice reading canceled.
  runTask(api->cancelPendingPayment());
  EXPECT_EQ(runTask(api->paymentStatus(first.invoiceId)), "canceled");

  PaymentCreate second = runTask(api->createPayment("trial", std::nullopt));
  ASSERT_TRUE(backend.finishPayment(second.invoiceId, false));
  EXPECT_EQ(runTask(api->paymentStatus(second.invoiceId)), "canceled");
  EXPECT_FALSE(backend.finishPayment(second.invoiceId, true));  // only pending invoices end

  // The forced word is reported in place of the invoice's real status.
  backend.setPaymentStatusWord("refunded");
  EXPECT_EQ(runTask(api->paymentStatus(second.invoiceId)), "refunded");

  // Another account cannot see the invoice.
  signInAs("active");
  // Invoices belong to the account that made them; another account gets not-found.
  EXPECT_EQ(apiError(api->paymentStatus(second.invoiceId)), "Платёж не найден");
}

TEST_F(DevBackendTest, NewsHaveEveryColourAnUpdateAMissingDateAndABrokenPicture) {
  std::vector<NewsItem> news = runTask(api->news());
  ASSERT_GE(news.size(), 5u);
  std::set<std::string> colours;
  int updates = 0, undated = 0;
  for (const auto& n : news) {
    colours.insert(n.color);
    updates += n.isUpdate();
    undated += !n.createdAt.has_value();
    if (!n.imageUrl) continue;
    http::Response picture = fetch(*n.imageUrl);
    EXPECT_EQ(picture.status, 200) << *n.imageUrl;
    // Every picture answers 200; only those whose URL names them broken carry a body that does not
    // start with the PNG signature.
    const bool isPng = picture.body.rfind("\x89PNG", 0) == 0;
    EXPECT_EQ(isPng, n.imageUrl->find("broken") == std::string::npos) << *n.imageUrl;
  }
  EXPECT_EQ(colours, (std::set<std::string>{"blue", "purple", "green", "orange", "red"}));
  EXPECT_EQ(updates, 1);
  // Exactly one item is an update and exactly one has no creation date.
  EXPECT_EQ(undated, 1);
}

}  // namespace
}  // namespace kivo::devbackendtest
