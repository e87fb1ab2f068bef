/*
 * Tests the plans screen opened by openPlans against a fixture backend whose answers come from a
 * shared Script. Routes read the Script under its mutex. Tests change it through with(), then
 * invalidate tariffsProvider or reset the harness so the screen reads it again. openPicker starts
 * run(), which awaits openPlans and sets done when the flow ends, and returns the screen once its
 * section label shows. The cases cover the month and year toggle, which cards show for each plan
 * and owner, the trial, free and paid invoices, and the error and retry path.
 */
#include "app/features/subscription/plans_screen.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <mutex>

#include "app/core/widgets/gradient_button.h"
#include "app/features/payment/payment_screen.h"
#include "app/features/subscription/checkout_sheet.h"
#include "tests/support/harness/commerce_harness.h"
#include "tests/support/screen/focus_probe.h"

namespace kivo::commercetest {
namespace {

// One tariff record whose name repeats its id; the description is the same fixed text for every
// tariff.
json tariffJson(const std::string& id, int64_t price, int64_t days, bool family = false,
                bool trial = false) {
  return {{"id", id},
          {"name", id},
          {"price", price},
          {"duration_days", days},
          {"description", "3 дня"},
          {"is_trial", trial},
          {"is_family", family}};
}

// What the fixture backend answers, read on its thread.
struct Script {
  // Guards every field below, because tests change them while the server reads them.
  std::mutex mutex;
  // Default list: a 199 month and 1990 year for individuals, a 61-day family plan, and a free
  // 3-day trial.
  json tariffs = json::array({tariffJson("m", 199, 30), tariffJson("y", 1990, 365),
                              tariffJson("f", 999, 61, true), tariffJson("t", 0, 3, false, true)});
  // Null until a test sets it; /api/family/info returns it as it stands.
  json family = nullptr;
  // Compared against owner_user_id in the family cases, where 7 makes the account the owner and 8
  // does not.
  int64_t tgId = 7;
  std::chrono::milliseconds trialDelay{0};
  int trialStatus = 200;
  // The default invoice is the one shape, among these tests, that closes the picker without a
  // payment page; changing its id or its amount leads to the payment page instead.
  json created = {{"invoice_id", "FREE_1"}, {"payment_url", ""}, {"amount", 0}};

  // Runs f under the lock and returns its result; callers that only change fields return 0 because
  // the return type is deduced from f.
  template <class F>
  auto with(F f) {
    std::lock_guard lock(mutex);
    return f(*this);
  }
};

class Picker : public Commerce {
 protected:
  void SetUp() override {
    Commerce::SetUp();
    server.serveHealthy();
    server.on("GET", "/api/tariffs", [this](const RecordedRequest&) {
      return script.with([](Script& s) { return Route::json(200, {{"tariffs", s.tariffs}}); });
    });
    server.on("GET", "/api/family/info", [this](const RecordedRequest&) {
      return script.with([](Script& s) { return Route::json(200, s.family); });
    });
    server.on("GET", "/api/auth/me", [this](const RecordedRequest&) {
      return script.with([](Script& s) { return Route::json(200, {{"tg_id", s.tgId}}); });
    });
    // A fixed answer; tests count its requests to see that the subscription is read again.
    server.on("GET", "/api/subscription", Route::json(200, {{"status", "active"}}));
    // Status and delay come from the script, so a test can make the trial fail slowly and then
    // succeed; the body always carries the "already used" detail.
    server.on("POST", "/api/subscription/trial", [this](const RecordedRequest&) {
      return script.with([](Script& s) {
        return Route::json(s.trialStatus, {{"detail", "Пробный период уже использован"}},
                           s.trialDelay);
      });
    });
    server.on("POST", "/api/payment/create", [this](const RecordedRequest&) {
      return script.with([](Script& s) { return Route::json(200, s.created); });
    });
  }

  // Opens the app only when there is no harness, so after h.reset() a fresh one is made. done is
  // cleared before run, so later waits see only this opening, and the flush lets the coroutine
  // push the screen read from the navigator's top.
  PlansScreen* openPicker(std::optional<Subscription> current = std::nullopt) {
    if (!h) open("", server.baseUrl());
    AppContext c = ctx();
    done = false;
    run(c, std::move(current));
    h->flush();
    picker = qobject_cast<PlansScreen*>(h->navigator().top());
    EXPECT_NE(picker, nullptr);
    EXPECT_TRUE(waitFor([&] { return visible("sectionLabel"); }));
    return picker;
  }
  // Not awaited by callers. done marks the return of openPlans, which comes when the picker's flow
  // ends or, for a call made while a picker is already open, at once.
  QCoro::Task<void> run(AppContext c, std::optional<Subscription> current) {
    co_await openPlans(c, std::move(current));
    done = true;
  }
  // False for a missing widget as well as for a disabled one.
  bool enabled(const QString& name) {
    auto* w = find(name);
    return w != nullptr && w->isEnabled();
  }

  FixtureServer server;
  Script script;
  QPointer<PlansScreen> picker;
  bool done = false;
};

TEST_F(Picker, ThePriceToggleSavingAndPeriodWords) {
  openPicker();
  EXPECT_EQ(buttonText("individualMonth"), "Месяц");
  EXPECT_EQ(buttonText("individualYear"), "Год");
  EXPECT_EQ(find<QAbstractButton>("individualYear")->isChecked(), false);
  EXPECT_EQ(text("individualPrice"), "199 ₽/мес");
  EXPECT_FALSE(visible("individualSaving"));
  EXPECT_EQ(buttonText("individualPay"), "Оплатить 199 ₽");
  ASSERT_TRUE(h->click("individualYear"));
  EXPECT_EQ(text("individualPrice"), "1990 ₽/год");
  // The per-month figure is 1990 / 12 = 165.8, shown as 166; twelve months at 199 cost 2388, and
  // 1990 / 2388 ≈ 0.83, a saving of about 17 %.
  EXPECT_EQ(text("individualSaving"), "≈ 166 ₽/мес · выгода 17%");
  EXPECT_EQ(buttonText("individualPay"), "Оплатить 1990 ₽");
  // A year-only group (61 days): no toggle, the year word, no saving line.
  EXPECT_FALSE(visible("familyToggle"));
  EXPECT_EQ(text("familyPrice"), "999 ₽/год");
  EXPECT_FALSE(visible("familySaving"));

  // 60 days is still a month; the year costing twelve months or more has no pill.
  script.with([](Script& s) {
    s.tariffs = json::array(
        {tariffJson("m", 199, 60), tariffJson("y", 2388, 365), tariffJson("f", 999, 60, true)});
    return 0;
  });
  // Invalidating makes the open screen fetch the changed list; the wait below is the sign that the
  // new list has arrived.
  h->container().invalidate(tariffsProvider);
  ASSERT_TRUE(waitFor([&] { return text("familyPrice") == "999 ₽/мес"; }));
  EXPECT_EQ(text("individualPrice"), "2388 ₽/год");  // the year choice survived the refresh
  EXPECT_FALSE(visible("individualSaving"));
  ASSERT_TRUE(h->click("individualMonth"));
  EXPECT_EQ(text("individualPrice"), "199 ₽/мес");
}

TEST_F(Picker, ThePeriodSegmentsShowTheKeyboardFocus) {
  openPicker();
  for (const char* name : {"individualMonth", "individualYear"}) {
    QWidget* segment = find(name);
    ASSERT_NE(segment, nullptr) << name;
    // The default reason is keyboard focus; the second call passes Qt::MouseFocusReason, so the
    // ring must show for one and not for the other.
    EXPECT_GE(test::FocusProbe::changedPixels(segment), test::FocusProbe::kVisiblePixels)
        << name << ": Tab gives it the focus, and it must show";
    EXPECT_LT(test::FocusProbe::changedPixels(segment, Qt::MouseFocusReason),
              test::FocusProbe::kNoRing)
        << name << ": a click leaves no ring behind";
  }
}

TEST_F(Picker, ARefreshedPriceIsTheOnePaid) {
  openPicker();
  ASSERT_TRUE(h->click("individualYear"));
  script.with([](Script& s) {
    s.tariffs[1]["price"] = 1790;
    return 0;
  });
  h->container().invalidate(tariffsProvider);
  ASSERT_TRUE(waitFor([&] { return buttonText("individualPay") == "Оплатить 1790 ₽"; }));
  ASSERT_TRUE(h->click("individualPay"));
  auto* sheet = find<CheckoutSheet>("checkoutSheet");
  ASSERT_NE(sheet, nullptr);
  // The sheet receives the tariff as refreshed, not the one first loaded.
  EXPECT_EQ(sheet->tariff().price, 1790);
  EXPECT_EQ(buttonText("payButton"), "Оплатить 1790 ₽");
  // Dismissing the sheet leaves the picker as it was.
  h->press(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return h->overlays().count() == 0; }));
  EXPECT_EQ(h->navigator().top(), picker.data());
  EXPECT_EQ(text("individualPrice"), "1790 ₽/год");
}

TEST_F(Picker, ARefreshKeepsTheReadersPlace) {
  openPicker(Subscription{});
  ASSERT_TRUE(h->click("individualYear"));
  // A focused control would pull the view to itself; the reader here has only scrolled.
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  // Shrinking the window makes the list tall enough to scroll past 120, the offset that must
  // survive the rebuild after the refresh.
  h->window().resize(420, 360);
  h->flush();
  auto* scroll = qobject_cast<QScrollArea*>(picker->body());
  ASSERT_NE(scroll, nullptr);
  QScrollBar* bar = scroll->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 120);
  bar->setValue(120);
  script.with([](Script& s) {
    s.tariffs[1]["price"] = 1790;
    return 0;
  });
  h->container().invalidate(tariffsProvider);
  ASSERT_TRUE(waitFor([&] { return text("individualPrice") == "1790 ₽/год"; }));
  h->flush();
  EXPECT_EQ(bar->value(), 120);
}

TEST_F(Picker, WhichCardsShowByPlanAndOwner) {
  Subscription plain;
  plain.trialAvailable = true;
  Subscription family;
  family.isFamily = true;
  struct Case {
    const char* what;
    std::optional<Subscription> current;
    bool owner;
    bool individual, trial, note;
    QString label, noteStart;
  };
  const std::vector<Case> cases = {
      {"no plan", std::nullopt, false, true, false, false, "ВЫБЕРИТЕ ТАРИФ", ""},
      {"a plan", plain, false, true, true, true, "СМЕНИТЬ ТАРИФ", "Оставшиеся дни не сгорят"},
      {"family owner", family, true, false, false, true, "ПРОДЛИТЬ ИЛИ СМЕНИТЬ ПЕРИОД",
       "Оставшиеся дни прибавятся"},
      {"family member", family, false, true, false, true, "СМЕНИТЬ ТАРИФ",
       "Оставшиеся дни не сгорят"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh harness so no screen or cached provider carries over; the last
    // check confirms that only one PlansScreen exists.
    h.reset();
    script.with([&](Script& s) {
      // Owner id 7 equals the account's tg_id, so only the owner case makes the account the
      // family's owner.
      s.family = {{"id", 1}, {"owner_user_id", c.owner ? 7 : 8}, {"invite_code", "K"}};
      return 0;
    });
    openPicker(c.current);
    // Cards depend on both family and account data, so both must have loaded before visibility is
    // checked.
    ASSERT_TRUE(waitFor([&] {
      return h->container().read(familyProvider).hasValue() &&
             h->container().read(accountProvider).hasValue();
    }));
    h->flush();
    EXPECT_EQ(text("sectionLabel"), c.label);
    EXPECT_EQ(visible("individualCard"), c.individual);
    EXPECT_TRUE(visible("familyCard"));
    EXPECT_EQ(visible("freeTrialCard"), c.trial);
    EXPECT_EQ(visible("prorationNote"), c.note);
    if (c.note) {
      EXPECT_TRUE(text("prorationText").startsWith(c.noteStart)) << text("prorationText");
    }
    EXPECT_EQ(h->window().findChildren<PlansScreen*>().size(), 1u);
  }
}

TEST_F(Picker, TheTrialDisablesPayButtonsUntilItEnds) {
  Subscription current;
  current.trialAvailable = true;
  script.with([](Script& s) {
    // The delay keeps the trial request in flight long enough to see the busy state, and 400 makes
    // it fail first.
    s.trialDelay = 300ms;
    s.trialStatus = 400;
    return 0;
  });
  openPicker(current);
  ASSERT_TRUE(h->click("startTrial"));
  // While busy, the screen names the trial tariff "t" and disables both pay buttons.
  EXPECT_EQ(picker->busyTariffId(), "t");
  EXPECT_FALSE(enabled("individualPay"));
  EXPECT_FALSE(enabled("familyPay"));
  EXPECT_TRUE(find<GradientButton>("startTrial")->isLoading());
  ASSERT_TRUE(waitFor([&] { return !picker->busyTariffId(); }));
  EXPECT_EQ(message(), "Пробный период уже использован");
  EXPECT_TRUE(enabled("individualPay"));

  script.with([](Script& s) {
    s.trialStatus = 200;
    return 0;
  });
  // With status 200 the trial succeeds and the whole flow ends, leaving no screen pushed.
  ASSERT_TRUE(h->click("startTrial"));
  ASSERT_TRUE(waitFor([&] { return done; }));
  EXPECT_EQ(h->navigator().depth(), 0);
}

TEST_F(Picker, AFreeInvoiceClosesThePickerWithAMessageBeneath) {
  openPicker();
  // Holding a listener keeps subscriptionProvider live, so its re-read after the free invoice
  // shows up as a new request.
  auto subscription = h->container().listen(subscriptionProvider, [](const auto&) {});
  ASSERT_TRUE(waitFor([&] { return h->container().read(subscriptionProvider).hasValue(); }));
  const size_t reads = server.requestsTo("/api/subscription").size();
  ASSERT_TRUE(h->click("individualPay"));
  ASSERT_TRUE(h->click("payButton"));
  ASSERT_TRUE(waitFor([&] { return done; }));
  EXPECT_EQ(h->navigator().depth(), 0);
  EXPECT_EQ(h->navigator().top()->objectName(), "home");
  EXPECT_EQ(message(), "Подписка активирована бесплатно");
  EXPECT_TRUE(waitFor([&] { return server.requestsTo("/api/subscription").size() > reads; }));
}

TEST_F(Picker, OnlyAFreeInvoiceOfZeroSkipsThePaymentPage) {
  for (json created : {json{{"invoice_id", "inv-0"}, {"payment_url", ""}, {"amount", 0}},
                       json{{"invoice_id", "FREE_2"}, {"payment_url", ""}, {"amount", 10}}}) {
    SCOPED_TRACE(created.dump());
    h.reset();
    script.with([&](Script& s) {
      s.created = created;
      return 0;
    });
    openPicker();
    ASSERT_TRUE(h->click("individualPay"));
    ASSERT_TRUE(h->click("payButton"));
    // Depth 2 means the payment screen was pushed over the picker, whichever of the two invoices
    // was answered.
    ASSERT_TRUE(waitFor([&] { return h->navigator().depth() == 2; }));
    EXPECT_NE(qobject_cast<PaymentScreen*>(h->navigator().top()), nullptr);
  }
}

TEST_F(Picker, ClosingThePaymentPageRefreshesTheSubscriptionAndClosesThePicker) {
  script.with([&](Script& s) {
    s.created = {{"invoice_id", "inv-7"},
                 {"payment_url", "https://pay.example.net/inv-7"},
                 {"amount", 199}};
    return 0;
  });
  openPicker();
  auto subscription = h->container().listen(subscriptionProvider, [](const auto&) {});
  ASSERT_TRUE(waitFor([&] { return h->container().read(subscriptionProvider).hasValue(); }));
  ASSERT_TRUE(h->click("individualPay"));
  ASSERT_TRUE(h->click("payButton"));
  ASSERT_TRUE(waitFor([&] { return h->navigator().depth() == 2; }));
  ASSERT_NE(qobject_cast<PaymentScreen*>(h->navigator().top()), nullptr);
  const size_t reads = server.requestsTo("/api/subscription").size();
  EXPECT_FALSE(done);

  // Popping the payment screen ends the flow: the picker closes as well and the subscription is
  // read again.
  h->navigator().pop();
  ASSERT_TRUE(waitFor([&] { return done; }));
  EXPECT_EQ(h->navigator().depth(), 0);
  EXPECT_EQ(h->navigator().top()->objectName(), "home");
  EXPECT_TRUE(waitFor([&] { return server.requestsTo("/api/subscription").size() > reads; }));
}

TEST_F(Picker, ADoubleTapOpensOnePicker) {
  open("", server.baseUrl());
  AppContext c = ctx();
  run(c, std::nullopt);
  // The second call comes while the first screen is open and returns without pushing another one.
  run(c, std::nullopt);
  h->flush();
  EXPECT_EQ(h->navigator().depth(), 1);
  EXPECT_TRUE(done);  // the second call returned at once
  h->navigator().pop();
  h->flush();
  done = false;
  run(c, std::nullopt);
  h->flush();
  EXPECT_EQ(h->navigator().depth(), 1);  // closed, it may open again
}

TEST_F(Picker, AFailedListShowsTheErrorAndRetries) {
  server.on("GET", "/api/tariffs", Route::json(500, {{"detail", "Тарифы недоступны"}}));
  open("", server.baseUrl());
  AppContext c = ctx();
  run(c, std::nullopt);
  h->flush();
  // The clock moves in 1 s steps for up to 180 s, so the error view can appear on test time rather
  // than real time.
  ASSERT_TRUE(advanceUntil([&] { return visible("plansError"); }, 180s, 1s));
  EXPECT_EQ(text("plansErrorText"), "Тарифы недоступны");
  // Restoring the normal route lets the retry button's fetch succeed.
  server.on("GET", "/api/tariffs", [this](const RecordedRequest&) {
    return script.with([](Script& s) { return Route::json(200, {{"tariffs", s.tariffs}}); });
  });
  ASSERT_TRUE(h->click("retry"));
  ASSERT_TRUE(waitFor([&] { return visible("individualCard"); }));
}

}  // namespace
}  // namespace kivo::commercetest
