// Sign-in and account security operations. None of them turns 401 into an expired session.

#include "app/core/api/api_service.h"
#include "app/core/api/api_service_internal.h"

namespace kivo {

using api_detail::fail;
using api_detail::trim;
using json = nlohmann::ordered_json;

namespace {

// A token, nonce or address counts only in a 200 answer whose object holds it as a text.
std::optional<std::string> presentText(const http::Response& r, const char* key) {
  // Any status but 200, or a body that is not an object, yields none, so the caller falls through
  // to its own status checks and then to fail.
  if (r.status != 200 || !r.isJsonObject()) return std::nullopt;
  auto it = r.json->find(key);
  if (it == r.json->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

QCoro::Task<std::string> ApiService::login(std::string login, std::string password) {
  // Taken before the first await, so the service outlives the suspension; empty when no shared
  // pointer owns it.
  const auto keep = _keepAlive();
  // Sign-in sends no bearer header even when a token is stored.
  Call call = co_await _open(false);
  // Only the login is trimmed; the password goes exactly as typed, so blanks around it count.
  json body = {{"login", trim(login)}, {"password", password}};
  http::Response r = co_await call.client->post(QStringLiteral("/auth/login"), std::move(body));
  // A 200 without a text "token" is not success; it reaches fail like any error.
  if (auto token = presentText(r, "token")) co_return *token;
  // Checked before fail so a rate limit shows this fixed text instead of the server's detail.
  if (r.status == 429) throw ApiException("Слишком много попыток. Подождите минуту.");
  // With the session rule off, a 401 here shows its detail or the fallback, never "Сессия
  // истекла"; fail never returns, so the coroutine cannot end without a value.
  fail(r, "Неверный логин или пароль", false);
}

QCoro::Task<std::string> ApiService::tvLoginStart() {
  const auto keep = _keepAlive();
  Call call = co_await _open(false);
  http::Response r = co_await call.client->post(QStringLiteral("/auth/tv/start"));
  if (auto nonce = presentText(r, "nonce")) co_return *nonce;
  fail(r, "Не удалось начать вход по QR", false);
}

namespace {

// Shared by the three polling sign-ins; it only borrows the client, which the caller's Call owns
// for the whole await.
QCoro::Task<std::optional<std::string>> pollToken(http::HttpClient& client, const char* path,
                                                  std::string nonce, const char* fallback) {
  http::Query query;
  query.emplace_back("nonce", std::move(nonce));
  http::Response r = co_await client.get(QString::fromLatin1(path), std::move(query));
  if (auto token = presentText(r, "token")) co_return token;
  // 202 means not finished yet and yields none; a 200 lacking a token is not a 202 and so throws
  // through fail.
  if (r.status == 202) co_return std::nullopt;
  fail(r, fallback, false);
}

}  // namespace

QCoro::Task<std::optional<std::string>> ApiService::tvLoginPoll(std::string nonce) {
  const auto keep = _keepAlive();
  Call call = co_await _open(false);
  co_return co_await pollToken(*call.client, "/auth/tv/poll", std::move(nonce),
                               "Не удалось войти по QR");
}

QCoro::Task<OAuthStart> ApiService::oauthStart(std::string provider) {
  const auto keep = _keepAlive();
  Call call = co_await _open(false);
  json body = {{"provider", provider}};
  http::Response r =
      co_await call.client->post(QStringLiteral("/auth/oauth/start"), std::move(body));
  auto url = presentText(r, "auth_url");
  auto nonce = presentText(r, "nonce");
  // Both texts are required; an answer with a nonce but no auth_url is treated as a failure.
  if (url && nonce) co_return OAuthStart{*url, *nonce};
  fail(r, "Не удалось начать вход", false);
}

QCoro::Task<std::optional<std::string>> ApiService::oauthPoll(std::string nonce) {
  const auto keep = _keepAlive();
  Call call = co_await _open(false);
  co_return co_await pollToken(*call.client, "/auth/oauth/poll", std::move(nonce),
                               "Не удалось войти");
}

QCoro::Task<TgLoginStart> ApiService::tgLoginStart() {
  const auto keep = _keepAlive();
  Call call = co_await _open(false);
  http::Response r = co_await call.client->post(QStringLiteral("/auth/tg/start"));
  auto url = presentText(r, "bot_url");
  auto nonce = presentText(r, "nonce");
  // Same rule as oauthStart: bot_url and nonce must both be present texts.
  if (url && nonce) co_return TgLoginStart{*url, *nonce};
  fail(r, "Не удалось начать вход через Telegram", false);
}

QCoro::Task<std::optional<std::string>> ApiService::tgLoginPoll(std::string nonce) {
  const auto keep = _keepAlive();
  Call call = co_await _open(false);
  co_return co_await pollToken(*call.client, "/auth/tg/poll", std::move(nonce),
                               "Не удалось войти через Telegram");
}

QCoro::Task<std::optional<std::string>> ApiService::passwordResetRequest(std::string identifier) {
  const auto keep = _keepAlive();
  Call call = co_await _open(false);
  json body = {{"identifier", trim(identifier)}};
  http::Response r =
      co_await call.client->post(QStringLiteral("/auth/password/reset/request"), std::move(body));
  // The status is never checked: any object answer with a text "channel" returns it, and every
  // other answer, errors included, gives none without throwing.
  if (r.isJsonObject()) {
    auto it = r.json->find("channel");
    if (it != r.json->end() && it->is_string()) co_return it->get<std::string>();
  }
  co_return std::nullopt;
}

QCoro::Task<std::string> ApiService::passwordResetConfirm(std::string identifier, std::string code,
                                                          std::string newPassword) {
  const auto keep = _keepAlive();
  Call call = co_await _open(false);
  // Identifier and code are trimmed; the new password is not.
  json body = {
      {"identifier", trim(identifier)}, {"code", trim(code)}, {"new_password", newPassword}};
  http::Response r =
      co_await call.client->post(QStringLiteral("/auth/password/reset/confirm"), std::move(body));
  if (auto token = presentText(r, "token")) co_return *token;
  fail(r, "Неверный или устаревший код", false);
}

QCoro::Task<void> ApiService::emailChangeRequest(std::string email) {
  const auto keep = _keepAlive();
  // Unlike the sign-in calls, the email change sends the bearer header.
  Call call = co_await _open(true);
  json body = {{"email", trim(email)}};
  http::Response r =
      co_await call.client->post(QStringLiteral("/auth/email/request"), std::move(body));
  // Any 200 counts, whatever its body.
  if (r.status == 200) co_return;
  fail(r, "Не удалось отправить код", false);
}

QCoro::Task<Account> ApiService::emailChangeConfirm(std::string email, std::string code) {
  const auto keep = _keepAlive();
  Call call = co_await _open(true);
  json body = {{"email", trim(email)}, {"code", trim(code)}};
  http::Response r =
      co_await call.client->post(QStringLiteral("/auth/email/confirm"), std::move(body));
  if (r.status == 200) {
    // A 200 with a non-object body is a malformed record, not an ApiException.
    if (!r.isJsonObject()) throw RecordTypeError("Account: expected an object");
    co_return Account::fromJson(*r.json);
  }
  fail(r, "Неверный или просроченный код", false);
}

QCoro::Task<void> ApiService::unregisterPush(std::string pushToken) {
  const auto keep = _keepAlive();
  Call call = co_await _open(true);
  json body = {{"token", pushToken}};
  // The answer is awaited but not inspected, so every status completes without error.
  co_await call.client->post(QStringLiteral("/push/unregister"), std::move(body));
}

}  // namespace kivo
