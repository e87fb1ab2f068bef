/*
 * Checks the sign-in and account-recovery calls of ApiService against a fixture server. Each test
 * registers a canned route, runs the coroutine to the end with runTask, and then checks two
 * things: the returned value or ApiException text, and the request the server recorded.
 * Registering a route again with server.on replaces the earlier answer for that method and path.
 * This lets one test walk a call through success, refusal and malformed answers in turn. Recorded
 * requests pile up across those steps, so checks made after a path has been hit several times read
 * the last request rather than calling only().
 */
#include "tests/app/core/api/api_fixture.h"

namespace kivo::apitest {
namespace {

using nlohmann::json;

class AuthOperationsTest : public ApiFixture {};

// Parses the recorded body with the order-preserving JSON type and lists its top-level keys in the
// order they were sent. Tests can then pin field order, not just field contents. Parsing runs with
// exceptions turned off.
std::vector<std::string> keysOf(const RecordedRequest& r) {
  std::vector<std::string> keys;
  auto body = nlohmann::ordered_json::parse(r.body, nullptr, false);
  for (const auto& [k, v] : body.items()) keys.push_back(k);
  return keys;
}

// Leading and trailing whitespace, including a tab, is cut from the login but not from the
// password. Even with a token already stored, the login request carries no authorization header.
TEST_F(AuthOperationsTest, LoginTrimsTheLoginAndNeverSendsTheToken) {
  signIn("old");
  server.on("POST", "/api/auth/login", Route::json(200, {{"token", "new-token"}}));
  EXPECT_EQ(runTask(api->login("  user@x.y \t", " pass ")), "new-token");
  RecordedRequest r = only("/api/auth/login");
  EXPECT_EQ(keysOf(r), (std::vector<std::string>{"login", "password"}));
  EXPECT_EQ(r.jsonBody(), (json{{"login", "user@x.y"}, {"password", " pass "}}));
  EXPECT_FALSE(r.hasHeader("authorization"));

  // A 429 gives the fixed rate-limit text whatever the detail says. A 200 whose token is null is a
  // failure that reports the login fallback.
  server.on("POST", "/api/auth/login", Route::json(429, {{"detail", "rate"}}));
  EXPECT_EQ(apiError(api->login("u", "p")), "Слишком много попыток. Подождите минуту.");
  server.on("POST", "/api/auth/login", Route::json(200, {{"token", nullptr}}));
  EXPECT_EQ(apiError(api->login("u", "p")), "Неверный логин или пароль");
}

// All three poll calls share one contract. A 202 means the login is still pending and returns
// nullopt. A 200 with a text token returns that token. A 200 with a null token fails with the
// server's detail when there is one, and otherwise with the call's own fallback.
TEST_F(AuthOperationsTest, PollsAnswerPendingTokenOrError) {
  // Pairs a poll path with the call that reaches it and the text expected when neither a token nor
  // a detail comes back.
  struct Poll {
    const char* path;
    std::function<QCoro::Task<std::optional<std::string>>(ApiService&, std::string)> call;
    const char* fallback;
  };
  std::vector<Poll> polls = {
      {"/api/auth/tv/poll", [](ApiService& a, std::string n) { return a.tvLoginPoll(n); },
       "Не удалось войти по QR"},
      {"/api/auth/oauth/poll", [](ApiService& a, std::string n) { return a.oauthPoll(n); },
       "Не удалось войти"},
      {"/api/auth/tg/poll", [](ApiService& a, std::string n) { return a.tgLoginPoll(n); },
       "Не удалось войти через Telegram"},
  };
  for (const auto& p : polls) {
    SCOPED_TRACE(p.path);
    server.on("GET", p.path, Route::json(202, {{"status", "pending"}}));
    // The nonce n&1 holds an ampersand. The check on the next line passes only if the call sends
    // it as one query value rather than letting & split it into two parameters.
    EXPECT_EQ(runTask(p.call(*api, "n&1")), std::nullopt);
    // back() is used because earlier iterations and steps have already recorded requests to this
    // path.
    EXPECT_EQ(server.requestsTo(p.path).back().queryValue("nonce"), "n&1");
    server.on("GET", p.path, Route::json(200, {{"token", "t"}}));
    EXPECT_EQ(runTask(p.call(*api, "n")), "t");
    server.on("GET", p.path, Route::json(200, {{"token", nullptr}}));
    EXPECT_EQ(apiError(p.call(*api, "n")), p.fallback);
    server.on("GET", p.path, Route::json(200, {{"token", nullptr}, {"detail", "Истёк"}}));
    EXPECT_EQ(apiError(p.call(*api, "n")), "Истёк");
  }
}

// Start calls succeed only when every expected member is present and is a string. oauthStart
// without auth_url fails, and so does tgLoginStart with a numeric nonce; each fails with its own
// fallback.
TEST_F(AuthOperationsTest, StartsNeedEveryMemberAsText) {
  server.on("POST", "/api/auth/tv/start", Route::json(200, {{"nonce", "abc"}}));
  EXPECT_EQ(runTask(api->tvLoginStart()), "abc");
  // tvLoginStart posts with no body at all.
  EXPECT_TRUE(only("/api/auth/tv/start").body.empty());

  server.on("POST", "/api/auth/oauth/start",
            Route::json(200, {{"auth_url", "https://idp/x"}, {"nonce", "n1"}}));
  OAuthStart o = runTask(api->oauthStart("google"));
  EXPECT_EQ(o.authUrl, "https://idp/x");
  EXPECT_EQ(o.nonce, "n1");
  EXPECT_EQ(only("/api/auth/oauth/start").jsonBody(), (json{{"provider", "google"}}));
  server.on("POST", "/api/auth/oauth/start", Route::json(200, {{"nonce", "n1"}}));
  EXPECT_EQ(apiError(api->oauthStart("apple")), "Не удалось начать вход");

  server.on("POST", "/api/auth/tg/start", Route::json(200, {{"bot_url", "tg://b"}, {"nonce", 5}}));
  EXPECT_EQ(apiError(api->tgLoginStart()), "Не удалось начать вход через Telegram");
  server.on("POST", "/api/auth/tg/start",
            Route::json(200, {{"bot_url", "tg://b"}, {"nonce", "n2"}}));
  EXPECT_EQ(runTask(api->tgLoginStart()).botUrl, "tg://b");
}

// passwordResetRequest trims the identifier and returns the delivery channel. It turns a 404 into
// nullopt instead of an error, and a dropped connection comes out as http::TransportError.
TEST_F(AuthOperationsTest, PasswordResetAndEmailChange) {
  server.on("POST", "/api/auth/password/reset/request", Route::json(200, {{"channel", "email"}}));
  EXPECT_EQ(runTask(api->passwordResetRequest("  me ")), "email");
  EXPECT_EQ(only("/api/auth/password/reset/request").jsonBody(), (json{{"identifier", "me"}}));
  server.on("POST", "/api/auth/password/reset/request", Route::json(404, {{"detail", "нет"}}));
  EXPECT_EQ(runTask(api->passwordResetRequest("me")), std::nullopt);
  server.on("POST", "/api/auth/password/reset/request", Route::dropped());
  EXPECT_THROW(runTask(api->passwordResetRequest("me")), http::TransportError);

  server.on("POST", "/api/auth/password/reset/confirm", Route::json(200, {{"token", "t2"}}));
  // Confirm trims the identifier and the code but sends the new password as typed, with the keys
  // in the order identifier, code, new_password.
  EXPECT_EQ(runTask(api->passwordResetConfirm(" me ", " 123 ", " new pw ")), "t2");
  RecordedRequest confirm = only("/api/auth/password/reset/confirm");
  EXPECT_EQ(keysOf(confirm), (std::vector<std::string>{"identifier", "code", "new_password"}));
  EXPECT_EQ(confirm.jsonBody(),
            (json{{"identifier", "me"}, {"code", "123"}, {"new_password", " new pw "}}));

  // The email-change calls send the token. For them a 401 produces the call's fallback, not a
  // session-expired message.
  signIn();
  server.on("POST", "/api/auth/email/request", Route::json(200, json::object()));
  runTask(api->emailChangeRequest(" a@b.c "));
  EXPECT_EQ(only("/api/auth/email/request").jsonBody(), (json{{"email", "a@b.c"}}));
  server.on("POST", "/api/auth/email/request", Route::json(401, json::object()));
  EXPECT_EQ(apiError(api->emailChangeRequest("a@b.c")), "Не удалось отправить код");

  server.on("POST", "/api/auth/email/confirm",
            Route::json(200, {{"tg_id", 5}, {"email", "a@b.c"}}));
  EXPECT_EQ(runTask(api->emailChangeConfirm(" a@b.c ", " 9 ")).email, "a@b.c");
  EXPECT_EQ(only("/api/auth/email/confirm").jsonBody(), (json{{"email", "a@b.c"}, {"code", "9"}}));
  // A 200 with a plain-text body makes emailChangeConfirm throw RecordTypeError rather than an
  // ApiException.
  server.on("POST", "/api/auth/email/confirm", Route::text(200, "ok"));
  EXPECT_THROW(runTask(api->emailChangeConfirm("a@b.c", "9")), RecordTypeError);
}

// unregisterPush returns normally even on a 500 and still sends the bearer token. Only a transport
// failure escapes it.
TEST_F(AuthOperationsTest, UnregisterPushIgnoresTheStatus) {
  signIn();
  server.on("POST", "/api/push/unregister", Route::json(500, {{"detail", "x"}}));
  runTask(api->unregisterPush("push-1"));
  RecordedRequest r = only("/api/push/unregister");
  EXPECT_EQ(r.jsonBody(), (json{{"token", "push-1"}}));
  EXPECT_EQ(r.header("authorization"), "Bearer tok-123");
  server.on("POST", "/api/push/unregister", Route::dropped());
  EXPECT_THROW(runTask(api->unregisterPush("push-1")), http::TransportError);
}

}  // namespace
}  // namespace kivo::apitest
