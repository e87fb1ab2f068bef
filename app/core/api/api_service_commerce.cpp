// Plan, payment, family and referral operations; all carry the bearer header.

#include <QString>

#include "app/core/api/api_service.h"
#include "app/core/api/api_service_internal.h"

namespace kivo {

using api_detail::fail;
using api_detail::okObject;
using api_detail::trim;
using json = nlohmann::ordered_json;

namespace {

// Decimal text of the id, e.g. 42 gives "42"; digits and a minus sign need no path escaping,
// unlike the text invoice id that goes through pathSegment.
QString idSegment(int64_t id) { return QString::number(id); }

}  // namespace

QCoro::Task<std::vector<Tariff>> ApiService::tariffs() {
  // Held for the whole call so members read after each await stay valid.
  const auto keep = _keepAlive();
  Call call = co_await _open(true);
  http::Response r = co_await call.client->get(QStringLiteral("/tariffs"));
  if (okObject(r)) {
    std::vector<Tariff> out;
    auto it = r.json->find("tariffs");
    // A missing or null "tariffs" gives an empty list rather than an error.
    if (it != r.json->end() && !it->is_null()) {
      // Any other non-array value, such as an object, rejects the answer.
      if (!it->is_array()) throw RecordTypeError("Tariffs.tariffs: expected a list");
      for (const auto& item : *it) {
        // One non-object item rejects the whole list; no partial list is returned.
        if (!item.is_object()) throw RecordTypeError("Tariffs.tariffs: expected a list of objects");
        out.push_back(Tariff::fromJson(item));
      }
    }
    co_return out;
  }
  // The session rule is on: a 401 becomes "Сессия истекла", anything else shows its detail or this
  // fallback.
  fail(r, "Не удалось загрузить тарифы", true);
}

QCoro::Task<PromoValidation> ApiService::validatePromo(std::string code) {
  const auto keep = _keepAlive();
  Call call = co_await _open(true);
  // The code is trimmed but sent in its typed case, unlike the family invite code.
  json body = {{"code", trim(code)}};
  http::Response r =
      co_await call.client->post(QStringLiteral("/referral/validate-promo"), std::move(body));
  if (okObject(r)) co_return PromoValidation::fromJson(*r.json);
  fail(r, "Не удалось проверить промокод", true);
}

QCoro::Task<PaymentCreate> ApiService::createPayment(std::string tariffId,
                                                     std::optional<std::string> promoCode) {
  const auto keep = _keepAlive();
  Call call = co_await _open(true);
  json body = {{"tariff_id", tariffId},
               {"promo_code", promoCode ? json(*promoCode) : json(nullptr)}};
  http::Response r = co_await call.client->post(QStringLiteral("/payment/create"), std::move(body));
  if (okObject(r)) co_return PaymentCreate::fromJson(*r.json);
  // Session rule off: a 401 here shows the server's detail or the fallback.
  fail(r, "Не удалось создать платёж", false);
}

QCoro::Task<std::string> ApiService::paymentStatus(std::string invoiceId) {
  const auto keep = _keepAlive();
  Call call = co_await _open(true);
  http::Response r =
      co_await call.client->get(QStringLiteral("/payment/") + http::pathSegment(invoiceId));
  if (okObject(r)) {
    // A missing or null status reads as "pending"; a non-text status throws RecordTypeError naming
    // PaymentStatus.status.
    co_return api_detail::optionalText(*r.json, "status", "PaymentStatus").value_or("pending");
  }
  fail(r, "Не удалось проверить платёж", false);
}

QCoro::Task<void> ApiService::activatePayment(std::string invoiceId) {
  const auto keep = _keepAlive();
  Call call = co_await _open(true);
  json body = {{"invoice_id", invoiceId}};
  http::Response r =
      co_await call.client->post(QStringLiteral("/payment/activate"), std::move(body));
  // Any 200 counts as activated, whatever its body.
  if (r.status == 200) co_return;
  fail(r, "Не удалось активировать подписку", false);
}

QCoro::Task<void> ApiService::cancelPendingPayment() {
  const auto keep = _keepAlive();
  Call call = co_await _open(true);
  // The answer is not inspected, so cancelling succeeds for every status.
  co_await call.client->del(QStringLiteral("/payment/pending"));
}

QCoro::Task<std::optional<FamilyInfo>> ApiService::familyInfo() {
  const auto keep = _keepAlive();
  Call call = co_await _open(true);
  http::Response r = co_await call.client->get(QStringLiteral("/family/info"));
  if (r.status == 200) {
    // A 200 whose body is not an object, such as JSON null, means the account has no family rather
    // than an error.
    if (!r.isJsonObject()) co_return std::nullopt;
    co_return FamilyInfo::fromJson(*r.json);
  }
  fail(r, "Не удалось загрузить семью", true);
}

QCoro::Task<void> ApiService::joinFamily(std::string inviteCode) {
  const auto keep = _keepAlive();
  Call call = co_await _open(true);
  // The code is trimmed and upper-cased through QString, so " ab12 " goes out as "AB12".
  json body = {{"invite_code", QString::fromStdString(trim(inviteCode)).toUpper().toStdString()}};
  http::Response r = co_await call.client->post(QStringLiteral("/family/join"), std::move(body));
  if (r.status == 200) co_return;
  fail(r, "Не удалось присоединиться к семье", false);
}

QCoro::Task<void> ApiService::leaveFamily() {
  const auto keep = _keepAlive();
  Call call = co_await _open(true);
  // Posted with no body; only the status decides.
  http::Response r = co_await call.client->post(QStringLiteral("/family/leave"));
  if (r.status == 200) co_return;
  fail(r, "Не удалось покинуть семью", false);
}

QCoro::Task<void> ApiService::deleteFamily() {
  const auto keep = _keepAlive();
  Call call = co_await _open(true);
  http::Response r = co_await call.client->del(QStringLiteral("/family/delete"));
  if (r.status == 200) co_return;
  fail(r, "Не удалось удалить семью", false);
}

QCoro::Task<FamilySlotCredentials> ApiService::addFamilyMember(std::string label) {
  const auto keep = _keepAlive();
  Call call = co_await _open(true);
  json body = {{"label", trim(label)}};
  http::Response r = co_await call.client->post(QStringLiteral("/family/members"), std::move(body));
  if (okObject(r)) co_return FamilySlotCredentials::fromJson(*r.json);
  fail(r, "Не удалось добавить участника", true);
}

QCoro::Task<FamilySlotCredentials> ApiService::memberCredentials(int64_t memberId) {
  const auto keep = _keepAlive();
  Call call = co_await _open(true);
  // Builds a path such as "/family/members/7/link" for member 7.
  http::Response r = co_await call.client->get(QStringLiteral("/family/members/") +
                                               idSegment(memberId) + QStringLiteral("/link"));
  if (okObject(r)) co_return FamilySlotCredentials::fromJson(*r.json);
  fail(r, "Не удалось получить доступ", true);
}

QCoro::Task<FamilySlotCredentials> ApiService::resetMemberPassword(int64_t memberId) {
  const auto keep = _keepAlive();
  Call call = co_await _open(true);
  http::Response r = co_await call.client->post(
      QStringLiteral("/family/members/") + idSegment(memberId) + QStringLiteral("/reset-password"));
  if (okObject(r)) co_return FamilySlotCredentials::fromJson(*r.json);
  fail(r, "Не удалось сбросить пароль", true);
}

QCoro::Task<void> ApiService::kickMember(int64_t userId) {
  const auto keep = _keepAlive();
  Call call = co_await _open(true);
  http::Response r =
      co_await call.client->post(QStringLiteral("/family/kick/") + idSegment(userId));
  if (r.status == 200) co_return;
  // Session rule off for these member-changing calls, so a 401 shows detail or fallback.
  fail(r, "Не удалось удалить участника", false);
}

QCoro::Task<void> ApiService::removeFamilyMember(int64_t memberId) {
  const auto keep = _keepAlive();
  Call call = co_await _open(true);
  http::Response r =
      co_await call.client->del(QStringLiteral("/family/members/") + idSegment(memberId));
  if (r.status == 200) co_return;
  fail(r, "Не удалось удалить участника", false);
}

QCoro::Task<ReferralOverview> ApiService::referralOverview() {
  const auto keep = _keepAlive();
  Call call = co_await _open(true);
  http::Response r = co_await call.client->get(QStringLiteral("/referral/me"));
  if (okObject(r)) co_return ReferralOverview::fromJson(*r.json);
  fail(r, "Не удалось загрузить приглашения", true);
}

QCoro::Task<InviteCredentials> ApiService::createInvite(std::string email) {
  const auto keep = _keepAlive();
  Call call = co_await _open(true);
  json body = {{"email", trim(email)}};
  http::Response r =
      co_await call.client->post(QStringLiteral("/referral/invite"), std::move(body));
  if (okObject(r)) co_return InviteCredentials::fromJson(*r.json);
  // Tested before the 422 and 429 cases, which replace the generic fallback with their own texts
  // while still preferring the server's detail.
  if (r.status == 401) throw ApiException(api_detail::kSessionExpired);
  if (r.status == 422) throw ApiException(_detail(r, "Укажите корректный email друга"));
  if (r.status == 429) throw ApiException(_detail(r, "Слишком много приглашений"));
  // Reached also by a 200 that is not an object; fail then shows the detail or this fallback.
  fail(r, "Не удалось создать приглашение", true);
}

QCoro::Task<std::string> ApiService::resetInvitePassword(int64_t userId) {
  const auto keep = _keepAlive();
  Call call = co_await _open(true);
  http::Response r = co_await call.client->post(
      QStringLiteral("/referral/invited/") + idSegment(userId) + QStringLiteral("/reset-password"));
  // A 200 object without a text "password" is not success and falls through to fail below.
  if (okObject(r)) {
    auto it = r.json->find("password");
    if (it != r.json->end() && it->is_string()) co_return it->get<std::string>();
  }
  fail(r, "Не удалось сбросить пароль", true);
}

}  // namespace kivo
