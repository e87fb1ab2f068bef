// The whole purchase over the dev backend: a signed-in account with a lapsed plan opens the
// plans, applies a promo code, pays on the backend's payment page and comes back activated.

#include "app/core/api/api_service.h"
#include "app/core/http/http_client.h"
#include "app/core/widgets/gradient_button.h"
#include "app/features/payment/payment_screen.h"
#include "app/features/subscription/checkout_sheet.h"
#include "app/features/subscription/plans_screen.h"
#include "tests/support/harness/commerce_harness.h"

namespace kivo::commercetest {
namespace {

QCoro::Task<void> openAndWait(AppContext ctx, std::optional<Subscription> current, bool& closed) {
  co_await openPlans(ctx, std::move(current));
  closed = true;
}

// Presses a button of the backend's payment page, as the browser would.
int pressPayButton(const std::string& pageUrl, const std::string& action) {
  http::ClientOptions options;
  // The page's own origin, as a browser sends it with a form.
  const QUrl page(QString::fromStdString(pageUrl));
  options.defaultHeaders = {
      {"Origin", page.adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString().toStdString()}};
  http::HttpClient client(options);
  http::Response r = test::runTask(
      client.post(QString::fromStdString(pageUrl), std::nullopt, {{"action", action}}));
  return r.status;
}

TEST_F(Commerce, APurchaseWithAPromoCodeEndsActivated) {
  open("");
  // Signed in the way the sign-in screen does it.
  std::string token =
      test::runTask(h->container().read(apiServiceProvider)->login("expired", "expired123"));
  test::runTask(profile->tokens->set(token));

  // The subscription tab's stand-in: it watches the subscription.
  std::vector<bool> activeSeen;
  auto tab = h->container().listen(subscriptionProvider, [&](const AsyncValue<Subscription>& s) {
    if (s.hasValue()) activeSeen.push_back(s.value().isActive());
  });
  ASSERT_TRUE(waitFor([&] { return h->container().read(subscriptionProvider).hasValue(); }));
  const Subscription current = h->container().read(subscriptionProvider).value();
  EXPECT_FALSE(current.isActive());
  EXPECT_TRUE(current.trialAvailable);

  bool closed = false;
  openAndWait(ctx(), current, closed);
  ASSERT_TRUE(waitFor([&] { return visible("individualCard"); }));
  EXPECT_TRUE(visible("freeTrialCard"));
  EXPECT_EQ(buttonText("individualPay"), "Оплатить 299 ₽");

  ASSERT_TRUE(h->click("individualPay"));
  auto* sheet = find<CheckoutSheet>("checkoutSheet");
  ASSERT_NE(sheet, nullptr);
  h->typeInto("promoCode", "sale20");
  h->press(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return sheet->isApplied(); }));
  EXPECT_EQ(buttonText("payButton"), "Оплатить 239 ₽");
  ASSERT_TRUE(h->click("payButton"));

  ASSERT_TRUE(waitFor([&] { return qobject_cast<PaymentScreen*>(h->navigator().top()); }));
  EXPECT_EQ(h->navigator().depth(), 2);
  ASSERT_EQ(h->urls().launched.size(), 1u);
  const std::string payPage = h->urls().launched[0].url;
  EXPECT_NE(payPage.find("/dev/pay/"), std::string::npos);
  const auto created = dev().requestsTo("/api/payment/create");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(json::parse(created[0].body)["promo_code"], "SALE20");
  EXPECT_EQ(text("paymentTitle"), "Ожидаем оплату");

  EXPECT_EQ(pressPayButton(payPage, "pay"), 200);
  h->advance(PaymentScreen::kPollInterval);
  ASSERT_TRUE(waitFor([&] { return closed && h->navigator().depth() == 0; }));
  EXPECT_EQ(dev().requestsTo("/api/payment/activate").size(), 1u);
  ASSERT_TRUE(waitFor([&] { return !activeSeen.empty() && activeSeen.back(); }));
  EXPECT_TRUE(h->container().read(subscriptionProvider).value().isActive());
}

}  // namespace
}  // namespace kivo::commercetest
