/*
 * Tests the checkout sheet for one tariff. The static price and text helpers are checked against a
 * table of cases. A fixture backend answers promo checks and payment creation, so each fixture
 * test can drive the sheet by typing, pressing Return, clicking and pressing Escape. Each fixture
 * test calls show(), which opens the sheet as a bottom-sheet overlay through runSheet; that
 * coroutine records the PaymentCreate result and sets done when the overlay closes. The promo
 * route picks its answer from the code's text, and the payment route reads createStatus and
 * createDelay, so a test sets those before the click that sends the request.
 */
#include "app/features/subscription/checkout_sheet.h"

#include <QClipboard>
#include <QGuiApplication>

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/app_text_field.h"
#include "app/core/widgets/gradient_button.h"
#include "tests/support/harness/commerce_harness.h"

namespace kivo::commercetest {
namespace {

// Builds a validation with only validity and percent set and both optional strings empty, so
// resultText falls back to its generic wording.
PromoValidation promo(bool valid, int64_t percent) {
  return PromoValidation(valid, percent, std::nullopt, std::nullopt);
}

// Rows trace prices through rounding: 199 at 50 % is 99.5 and becomes 100, while 299 at 20 % is
// 239.2 and becomes 239. A percent above 100 is held at 100, so the price stops at 0, and a
// negative price with no promo also yields 0. applied is true only for a valid promo whose clamped
// percent is above zero.
TEST(CheckoutPrice, DiscountIsClampedAndPricesStayWholeAndNonNegative) {
  struct Case {
    int64_t price;
    std::optional<PromoValidation> promo;
    int64_t expected;
    bool applied;
  };
  const std::vector<Case> cases = {
      {199, promo(true, 50), 100, true},  // 99.5 rounds up
      {199, promo(true, 0), 199, false},   {199, promo(true, 100), 0, true},
      {199, promo(true, 150), 0, true},     // over 100 % counts as 100 %
      {199, promo(true, -20), 199, false},  // under 0 % gives nothing
      {199, promo(false, 50), 199, false}, {299, promo(true, 20), 239, true},
      {1, promo(true, 50), 1, true},  // 0.5 rounds up
      {-5, std::nullopt, 0, false},        {199, std::nullopt, 199, false},
  };
  for (const Case& c : cases) {
    // The price is streamed on failure so the failing row can be told apart, though rows sharing
    // 199 still need the expected value to separate them.
    EXPECT_EQ(CheckoutSheet::finalPrice(c.price, c.promo), c.expected) << c.price;
    EXPECT_EQ(CheckoutSheet::discountApplies(c.promo), c.applied) << c.price;
  }
  // periodText splits at 60 days: 60 still reads as a month and 61 already reads as a year.
  Tariff t;
  t.durationDays = 60;
  EXPECT_EQ(CheckoutSheet::periodText(t), "на месяц");
  t.durationDays = 61;
  EXPECT_EQ(CheckoutSheet::periodText(t), "на год");
  // An invalid answer shows its own text when the fourth argument has one. A valid one shows its
  // third argument if set, otherwise the percent clamped as in finalPrice, so 150 reads as 100%.
  EXPECT_EQ(CheckoutSheet::resultText(promo(false, 0)), "Промокод недействителен");
  EXPECT_EQ(CheckoutSheet::resultText(PromoValidation(false, 0, std::nullopt, "Истёк")), "Истёк");
  EXPECT_EQ(CheckoutSheet::resultText(promo(true, 0)), "Скидка 0%");
  EXPECT_EQ(CheckoutSheet::resultText(promo(true, 150)), "Скидка 100%");
  EXPECT_EQ(CheckoutSheet::resultText(PromoValidation(true, 5, "Весна", std::nullopt)), "Весна");
}

// Filled in by runSheet. result stays empty when the sheet closes without an invoice, and done
// turns true only after the overlay has closed, so tests wait on done rather than on result.
struct SheetRun {
  std::optional<PaymentCreate> result;
  bool done = false;
};

// Started without being awaited from show(); it suspends at showFor until the overlay closes, so
// the test body keeps control while the sheet is open.
QCoro::Task<void> runSheet(OverlayHost& overlays, CheckoutSheet* sheet, SheetRun& run) {
  run.result = co_await overlays.showFor<PaymentCreate>(sheet, OverlayPlacement::bottomSheet);
  run.done = true;
}

// A backend whose promo codes are named after their answer.
class Checkout : public Commerce {
 protected:
  void SetUp() override {
    Commerce::SetUp();
    server.serveHealthy();
    // Answers by code: HALF gives 50 %, NOTHING a valid 0 %, HUGE 150 %, and DOWN a 503 whose
    // detail becomes the shown message. Anything else is invalid. The sheet upper-cases input, so
    // typing "half" reaches the HALF branch.
    server.on("POST", "/api/referral/validate-promo", [](const RecordedRequest& r) {
      const std::string code = r.jsonBody().value("code", "");
      if (code == "HALF") {
        return Route::json(200, {{"valid", true}, {"discount_percent", 50}});
      }
      if (code == "NOTHING") return Route::json(200, {{"valid", true}, {"discount_percent", 0}});
      if (code == "HUGE") return Route::json(200, {{"valid", true}, {"discount_percent", 150}});
      if (code == "DOWN") return Route::json(503, {{"detail", "Сервис промокодов недоступен"}});
      return Route::json(200, {{"valid", false}});
    });
    // Captures this so a test can set createStatus and createDelay before paying; a non-200 answer
    // carries a detail that the sheet shows as its message.
    server.on("POST", "/api/payment/create", [this](const RecordedRequest&) {
      return Route::json(createStatus,
                         createStatus == 200 ? json{{"invoice_id", "inv-1"},
                                                    {"payment_url", "https://pay.example/inv-1"},
                                                    {"amount", 100},
                                                    {"tariff_name", "1 месяц"}}
                                             : json{{"detail", "Касса недоступна"}},
                         createDelay);
    });
  }

  // Opens the app against the fixture server and hands a 30-day tariff to a new sheet. The flush
  // lets the coroutine reach showFor, so the sheet is on screen before the test acts.
  CheckoutSheet* show(int64_t price = 199) {
    open("", server.baseUrl());
    Tariff t;
    t.id = "m";
    t.name = "1 месяц";
    t.price = price;
    t.durationDays = 30;
    sheet = new CheckoutSheet(h->container(), t);
    runSheet(h->overlays(), sheet, run);
    h->flush();
    return sheet;
  }
  // The line edit inside the promo field, used to check its text, focus and enabled state.
  QLineEdit* code() { return find<AppTextField>("promoCode")->input(); }
  // Types, focuses and submits with Return. ASSERT_TRUE in a void helper only returns from this
  // helper, so a timeout marks the test failed while the caller continues.
  void apply(const QString& value) {
    h->typeInto("promoCode", value);
    code()->setFocus();
    h->press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !sheet->isCheckingPromo(); }));
  }
  // Parsed bodies of every request to path in arrival order, so back() is the latest.
  std::vector<json> bodies(const std::string& path) {
    std::vector<json> out;
    for (const auto& r : server.requestsTo(path)) out.push_back(r.jsonBody());
    return out;
  }

  FixtureServer server;
  int createStatus = 200;
  std::chrono::milliseconds createDelay{0};
  // QPointer turns null if the sheet is destroyed once closed.
  QPointer<CheckoutSheet> sheet;
  SheetRun run;
};

TEST_F(Checkout, AHalfDiscountStrikesThePriceLocksTheCodeAndIsSent) {
  show();
  EXPECT_EQ(text("checkoutTariff"), "1 месяц · на месяц");
  EXPECT_EQ(buttonText("payButton"), "Оплатить 199 ₽");
  EXPECT_FALSE(visible("priceOld"));
  h->typeInto("promoCode", "half");
  EXPECT_EQ(code()->text(), "HALF");  // capitals as typed
  apply("half");
  EXPECT_EQ(bodies("/api/referral/validate-promo").back(), (json{{"code", "HALF"}}));
  EXPECT_EQ(text("promoResult"), "Скидка 50%");
  EXPECT_TRUE(visible("priceOld"));
  EXPECT_EQ(text("priceOld"), "199 ₽");
  EXPECT_EQ(text("priceFinal"), "100 ₽");
  EXPECT_EQ(buttonText("payButton"), "Оплатить 100 ₽");
  EXPECT_FALSE(code()->isEnabled());
  EXPECT_EQ(find<AppTextField>("promoCode")->disabledBorder(), theme::success());
  EXPECT_TRUE(visible("promoApplied"));
  EXPECT_FALSE(visible("promoApply"));

  // Paying sends the applied code; the result reaches run only when the overlay closes.
  ASSERT_TRUE(h->click("payButton"));
  ASSERT_TRUE(waitFor([&] { return run.done; }));
  EXPECT_EQ(bodies("/api/payment/create").back(),
            (json{{"tariff_id", "m"}, {"promo_code", "HALF"}}));
  ASSERT_TRUE(run.result.has_value());
  EXPECT_EQ(run.result->invoiceId, "inv-1");
}

TEST_F(Checkout, APastedCodeIsCutTo64CapitalsAndSentSo) {
  show();
  QString pasted;
  // 80 letters cycling a–z, longer than kMaxCodeLength, so the paste has to be cut and
  // upper-cased.
  for (int i = 0; i < 80; ++i) pasted += QChar(u'a' + i % 26);
  QGuiApplication::clipboard()->setText(pasted);
  code()->setFocus();
  code()->paste();
  h->flush();
  ASSERT_EQ(code()->text().size(), CheckoutSheet::kMaxCodeLength);
  EXPECT_EQ(code()->text(), pasted.left(CheckoutSheet::kMaxCodeLength).toUpper());
  h->press(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return !sheet->isCheckingPromo(); }));
  EXPECT_EQ(bodies("/api/referral/validate-promo").back(),
            (json{{"code", pasted.left(CheckoutSheet::kMaxCodeLength).toUpper().toStdString()}}));
}

TEST_F(Checkout, ACodeWithoutDiscountStaysEditableAndIsNotSent) {
  show();
  apply("nothing");
  EXPECT_EQ(text("promoResult"), "Скидка 0%");
  EXPECT_FALSE(visible("priceOld"));
  EXPECT_EQ(buttonText("payButton"), "Оплатить 199 ₽");
  EXPECT_TRUE(code()->isEnabled());
  ASSERT_TRUE(h->click("payButton"));
  ASSERT_TRUE(waitFor([&] { return run.done; }));
  const json sent = bodies("/api/payment/create").back();
  // With a zero discount the key is still present, holding null rather than being left out.
  ASSERT_TRUE(sent.contains("promo_code"));
  EXPECT_TRUE(sent["promo_code"].is_null());
}

TEST_F(Checkout, InvalidAndFailedChecksShowInRedUntilTheCodeIsEdited) {
  show();
  apply("wrong");
  EXPECT_EQ(text("promoResult"), "Промокод недействителен");
  // Editing the code hides the earlier result.
  h->typeInto("promoCode", "WRONG2");
  EXPECT_FALSE(visible("promoResult"));
  apply("down");
  EXPECT_EQ(text("promoResult"), "Сервис промокодов недоступен");
  EXPECT_EQ(buttonText("payButton"), "Оплатить 199 ₽");
  EXPECT_TRUE(code()->isEnabled());

  // A blank code is never sent; a long one is cut at 64 characters.
  const size_t checks = server.requestsTo("/api/referral/validate-promo").size();
  // A blank code is tried with both Return and the apply button; the 50 ms wait gives any stray
  // request time to arrive before the count is compared.
  h->typeInto("promoCode", "    ");
  h->press(Qt::Key_Return);
  h->click("promoApply");
  QTest::qWait(50);
  EXPECT_EQ(server.requestsTo("/api/referral/validate-promo").size(), checks);
  h->typeInto("promoCode", QString(80, 'x'));
  EXPECT_EQ(code()->text(), QString(CheckoutSheet::kMaxCodeLength, 'X'));
}

TEST_F(Checkout, ADiscountOverAHundredPercentNeverMakesThePriceNegative) {
  show();
  apply("huge");
  EXPECT_EQ(text("priceFinal"), "0 ₽");
  EXPECT_EQ(buttonText("payButton"), "Оплатить 0 ₽");
}

TEST_F(Checkout, TheSheetCannotBeDismissedWhileThePaymentIsCreated) {
  createDelay = 400ms;
  show();
  ASSERT_TRUE(h->click("payButton"));
  // The 400 ms delay keeps creation in flight, so the sheet is still paying here and Escape must
  // leave it open with done false.
  EXPECT_TRUE(sheet->isPaying());
  // Held while paying, but no code was applied: no green border.
  EXPECT_FALSE(code()->isEnabled());
  EXPECT_FALSE(find<AppTextField>("promoCode")->disabledBorder().isValid());
  h->press(Qt::Key_Escape);
  EXPECT_FALSE(run.done);
  EXPECT_EQ(h->overlays().count(), 1);
  ASSERT_TRUE(waitFor([&] { return run.done; }));
  ASSERT_TRUE(run.result.has_value());  // the created invoice reaches the picker
}

TEST_F(Checkout, AFailedCreationKeepsTheSheetOpenWithTheMessage) {
  createStatus = 500;
  show();
  ASSERT_TRUE(h->click("payButton"));
  // A 500 returns the sheet to idle with the server's detail as its message and leaves it
  // dismissible, so Escape closes it with no result.
  ASSERT_TRUE(waitFor([&] { return !sheet->isPaying(); }));
  EXPECT_EQ(sheet->messages().text(), "Касса недоступна");
  EXPECT_FALSE(run.done);
  EXPECT_TRUE(find<GradientButton>("payButton")->isEnabled());
  EXPECT_TRUE(sheet->isDismissible());
  h->press(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return run.done; }));
  EXPECT_FALSE(run.result.has_value());
}

}  // namespace
}  // namespace kivo::commercetest
