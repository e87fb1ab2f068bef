// Plans, promo codes, payments and their local payment page.

#include <algorithm>

#include "tools/dev_backend/internal.h"

namespace kivo::devbackend {
namespace {

// One built-in plan. price is in whole roubles (the page prints ₽), days is its length, and trial
// and family are served as is_trial and is_family.
struct TariffSeed {
  const char* id;
  const char* name;
  int64_t price;
  int64_t days;
  const char* description;
  bool trial;
  bool family;
};

// Fixed plan list, served in this order by /api/tariffs and searched by findTariff.
constexpr TariffSeed kTariffs[] = {
    {"month", "1 месяц", 299, 30, "Все серверы, до 3 устройств", false, false},
    {"year", "1 год", 2390, 365, "Выгоднее на 33 % по сравнению с помесячной оплатой", false,
     false},
    {"family", "Семейный", 499, 30, "До 5 участников с отдельными входами", false, true},
    {"trial", "Пробный период", 1, 3,
     "3 дня за 1 ₽, затем по тарифу «1 месяц»", true, false},
    {"days45", "45 дней", 399, 45, "Полтора месяца по цене одного с небольшим", false, false},
};

// Linear search by exact id. It returns nullptr when no plan matches.
const TariffSeed* findTariff(const std::string& id) {
  for (const auto& t : kTariffs) {
    if (id == t.id) return &t;
  }
  return nullptr;
}

// status is the HTTP status of the reply, and body is the JSON sent with it unchanged.
struct PromoAnswer {
  int status;
  json body;
};

// One code per kind of answer the client must handle.
PromoAnswer promoAnswer(const std::string& code) {
  // Codes are matched case-insensitively, so "SALE20" works as well.
  const std::string c = lowerCase(code);
  auto valid = [](int64_t percent, const char* text) {
    return PromoAnswer{200,
                       {{"valid", true}, {"discount_percent", percent}, {"description", text}}};
  };
  if (c == "sale20") return valid(20, "Скидка 20 % на любой тариф");
  if (c == "zero") return valid(0, "Промокод действует, но без скидки");
  if (c == "free100") return valid(100, "Оплата полностью за наш счёт");
  // The client receives 150 unchanged; only discountOf clamps it.
  if (c == "over150") return valid(150, "Скидка больше цены");
  if (c == "expired") return {200, {{"valid", false}}};
  if (c == "broken") return {400, {{"detail", "Промокоды временно не проверяются"}}};
  return {200, {{"valid", false}, {"error", "Промокод не найден"}}};
}

// The percent a payment gets from a code. Invalid, unknown and non-200 answers give 0; otherwise
// the percent is clamped to 0..100, so "over150" gives 100 and "broken" gives 0.
int64_t discountOf(const std::string& code) {
  PromoAnswer a = promoAnswer(code);
  if (a.status != 200 || !a.body.value("valid", false)) return 0;
  return std::clamp<int64_t>(a.body.value("discount_percent", int64_t{0}), 0, 100);
}

// Returns the payment only if it exists and belongs to the caller, so another account's invoice
// looks the same as a missing one.
PaymentRecord* paymentOf(Impl& impl, const Call& call, const std::string& invoiceId) {
  auto it = impl.state.payments.find(invoiceId);
  if (it == impl.state.payments.end() || it->second.login != call.account->login) return nullptr;
  return &it->second;
}

// Extends the account by the payment's tariff, once.
void grant(AccountRecord& a, PaymentRecord& p) {
  // The activated flag makes granting happen once. Both the free path in createPayment and
  // activatePayment reach this function.
  if (p.activated) return;
  const TariffSeed* tariff = findTariff(p.tariffId);
  const auto now = Clock::now();
  // Renewals stack: an active subscription is extended from its current expiry, otherwise from
  // now. For example, 10 days left plus a "month" payment gives 40 days.
  const auto from = a.active(now) && a.expire ? *a.expire : now;
  a.status = "active";
  a.tariffId = tariff->id;
  a.isFamily = tariff->family;
  a.expire = from + std::chrono::hours(24) * tariff->days;
  p.activated = true;
}

Reply createPayment(Impl& impl, Call& call) {
  const TariffSeed* tariff = findTariff(call.text("tariff_id"));
  if (!tariff) return detailReply(404, "Тариф не найден");
  const std::string promo = call.text("promo_code");
  // A non-empty code must give a discount, except "zero", which is valid at 0 %. "expired",
  // "broken" and unknown codes give 400.
  if (!promo.empty() && discountOf(promo) == 0 && lowerCase(promo) != "zero") {
    return detailReply(400, "Промокод недействителен");
  }
  PaymentRecord p;
  p.invoiceId = "inv-" + randomHex(6);
  p.login = call.account->login;
  p.tariffId = tariff->id;
  // Integer math rounds down. "month" with SALE20 costs 299*80/100 = 239, the trial's 1 with
  // SALE20 becomes 0, and free100 or over150 make any plan 0.
  p.amount = tariff->price * (100 - discountOf(promo)) / 100;
  // Nothing to pay: the subscription is granted at once under a "FREE_" invoice.
  if (p.amount == 0) {
    p.invoiceId = "FREE_" + randomHex(6);
    p.status = "succeeded";
    // The invoice is stored as succeeded and activated, so a later activate call on it does not
    // extend the subscription again.
    grant(*call.account, p);
  }
  // Cancels the caller's other pending payments before the new one is stored, so the new invoice
  // is the only pending one left for the account.
  for (auto& [id, other] : impl.state.payments) {
    if (other.login == p.login && other.status == "pending") other.status = "canceled";
  }
  impl.state.payments[p.invoiceId] = p;
  return jsonReply(200, {{"invoice_id", p.invoiceId},
                         {"payment_url", impl.baseUrl() + "/dev/pay/" + p.invoiceId},
                         {"amount", p.amount},
                         {"tariff_name", tariff->name}});
}

Reply paymentStatus(Impl& impl, Call& call) {
  PaymentRecord* p = paymentOf(impl, call, call.params[0]);
  if (!p) return detailReply(404, "Платёж не найден");
  // Two switches shape the reply. A non-empty payment_status_word replaces the real status in the
  // answer, and payment_status_delay_ms delays it; the stored payment is unchanged by either.
  const std::string word = impl.switches.value("payment_status_word", "");
  Reply r = jsonReply(200, {{"status", word.empty() ? p->status : word}});
  r.delay = std::chrono::milliseconds(impl.switches.value("payment_status_delay_ms", 0));
  return r;
}

Reply activatePayment(Impl& impl, Call& call) {
  PaymentRecord* p = paymentOf(impl, call, call.text("invoice_id"));
  if (!p) return detailReply(404, "Платёж не найден");
  // Only a succeeded payment can be activated; pending or canceled ones get 400.
  if (p->status != "succeeded") return detailReply(400, "Платёж ещё не завершён");
  // activation_fail_once makes exactly the next activation answer 500 and then turns itself off,
  // so a retry succeeds.
  if (impl.switches.value("activation_fail_once", false)) {
    impl.switches["activation_fail_once"] = false;
    return detailReply(500, "Не удалось активировать подписку, попробуйте ещё раз");
  }
  grant(*call.account, *p);
  return jsonReply(200, {{"ok", true}});
}

// Shows the raw tariff id when no plan matches. The buttons appear only while pending, and any
// status other than succeeded is shown as canceled.
std::string paymentPage(const PaymentRecord& p) {
  const TariffSeed* tariff = findTariff(p.tariffId);
  std::string content = "<p>Тариф: <b>" + htmlEscape(tariff ? tariff->name : p.tariffId) +
                        "</b><br>Сумма: <b>" + std::to_string(p.amount) +
                        " ₽</b><br>Счёт: <code>" + htmlEscape(p.invoiceId) + "</code></p>";
  if (p.status == "pending") {
    content +=
        "<form method=\"post\"><button name=\"action\" value=\"pay\" id=\"pay\">Оплатить"
        "</button><button name=\"action\" value=\"cancel\" id=\"cancel\">Отменить"
        "</button></form>";
  } else {
    content += p.status == "succeeded" ? "<p>Оплачено. Вернитесь в приложение.</p>"
                                       : "<p>Платёж отменён.</p>";
  }
  return htmlPage("Оплата", content);
}

// Moves a pending payment to succeeded or canceled. It returns false for an unknown or finished
// invoice, so a paid invoice cannot be canceled later. Paying only marks the invoice; the
// subscription is granted by /api/payment/activate.
bool finish(State& state, const std::string& invoiceId, bool succeeded) {
  auto it = state.payments.find(invoiceId);
  if (it == state.payments.end() || it->second.status != "pending") return false;
  it->second.status = succeeded ? "succeeded" : "canceled";
  return true;
}

}  // namespace

void addCommerceRoutes(Impl& impl) {
  impl.add("GET", "/api/tariffs", Access::account, [](Impl&, Call&) {
    json list = json::array();
    for (const auto& t : kTariffs) {
      list.push_back({{"id", t.id},
                      {"name", t.name},
                      {"price", t.price},
                      {"duration_days", t.days},
                      {"description", t.description},
                      {"is_trial", t.trial},
                      {"is_family", t.family}});
    }
    return jsonReply(200, {{"tariffs", list}});
  });

  impl.add("POST", "/api/referral/validate-promo", Access::account, [](Impl&, Call& call) {
    PromoAnswer a = promoAnswer(call.text("code"));
    return jsonReply(a.status, a.body);
  });

  impl.add("POST", "/api/payment/create", Access::account, createPayment);
  impl.add("POST", "/api/payment/activate", Access::account, activatePayment);
  // Cancels every pending payment of the caller and answers ok even when there was none.
  impl.add("DELETE", "/api/payment/pending", Access::account, [](Impl& impl, Call& call) {
    for (auto& [id, p] : impl.state.payments) {
      if (p.login == call.account->login && p.status == "pending") p.status = "canceled";
    }
    return jsonReply(200, {{"ok", true}});
  });
  impl.add("GET", "/api/payment/{id}", Access::account, paymentStatus);

  // A control page with no owner check, so any invoice can be shown.
  impl.add("GET", "/dev/pay/{id}", Access::control, [](Impl& impl, Call& call) {
    auto it = impl.state.payments.find(call.params[0]);
    if (it == impl.state.payments.end()) {
      return htmlReply(404, htmlPage("Оплата", "<p>Счёт не найден.</p>"));
    }
    return htmlReply(200, paymentPage(it->second));
  });
  // Form field action=pay or action=cancel.
  impl.add("POST", "/dev/pay/{id}", Access::control, [](Impl& impl, Call& call) {
    // The result of finish is ignored. Any action other than "pay" cancels, and the page is
    // redrawn from the current state.
    finish(impl.state, call.params[0], call.query("action") == "pay");
    auto it = impl.state.payments.find(call.params[0]);
    if (it == impl.state.payments.end()) {
      return htmlReply(404, htmlPage("Оплата", "<p>Счёт не найден.</p>"));
    }
    return htmlReply(200, paymentPage(it->second));
  });
}

// The same transition as the payment page, taken under the impl mutex, for driving payments from
// code. It returns finish's result.
bool DevBackend::finishPayment(const std::string& invoiceId, bool succeeded) {
  std::lock_guard lock(_impl->mutex);
  return finish(_impl->state, invoiceId, succeeded);
}

}  // namespace kivo::devbackend
