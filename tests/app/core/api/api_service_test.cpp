// The frame shared by every operation: method, path, bearer header, 401 rule (403 is not a
// session end), fallback text, "detail" shapes, and which answers count as success.

#include <functional>

#include "app/core/format/format.h"
#include "tests/app/core/api/api_fixture.h"

namespace kivo::apitest {
namespace {

using nlohmann::json;
using Call = std::function<QCoro::Task<void>(ApiService&)>;

// One row of the shared table for every operation. It holds the label used in traces, the expected
// HTTP method, the path under /api, and whether the bearer header must be sent. It also holds
// whether a 401 gives the session-expired text, the text used when the server gives no usable
// detail, and the call itself.
struct Op {
  const char* name;
  const char* method;
  const char* path;  // below /api
  bool token;
  // When false, a 401 is treated like any other refusal and shows the server's detail.
  bool sessionRule;
  const char* fallback;
  bool readsObject;  // a 200 answer must be an object to succeed
  Call call;
};

// Wraps a call that returns any QCoro::Task<T> into a void task, so operations with different
// result types fit in one vector. The result is awaited and thrown away, and exceptions still
// reach the caller.
template <typename F>
Call run(F f) {
  return [f](ApiService& a) -> QCoro::Task<void> { co_await f(a); };
}

// Ids inside the paths (dev-1, 12, 34, 56, 9, inv-1) must match the arguments each lambda passes,
// or the route would never be hit.
std::vector<Op> operations() {
  return {
      {"awgConfig", "GET", "/awg/me", true, true, "AmneziaWG сейчас недоступен", true,
       run([](ApiService& a) { return a.awgConfig(); })},
      {"awgDevices", "GET", "/awg/devices", true, true, "Не удалось загрузить устройства", true,
       run([](ApiService& a) { return a.awgDevices(); })},
      {"awgRemoveDevice", "DELETE", "/awg/devices/dev-1", true, true,
       "Не удалось удалить устройство", false,
       run([](ApiService& a) { return a.awgRemoveDevice("dev-1"); })},
      {"subscription", "GET", "/subscription", true, true, "Не удалось загрузить подписку", true,
       run([](ApiService& a) { return a.subscription(); })},
      {"activateTrial", "POST", "/subscription/trial", true, false,
       "Не удалось активировать пробный период", false,
       run([](ApiService& a) { return a.activateTrial(); })},
      {"me", "GET", "/auth/me", true, true, "Не удалось загрузить аккаунт", true,
       run([](ApiService& a) { return a.me(); })},
      {"news", "GET", "/banners/active", false, false, "Не удалось загрузить новости", true,
       run([](ApiService& a) { return a.news(); })},
      {"routingServices", "GET", "/routing/services", true, true,
       "Не удалось загрузить список сервисов", true,
       run([](ApiService& a) { return a.routingServices(); })},
      {"ensureProxy", "POST", "/subscription/ensure-proxy", true, true,
       "Не удалось получить прокси", true, run([](ApiService& a) { return a.ensureProxy(); })},
      {"proxyMe", "GET", "/proxy/me", true, true, "Не удалось загрузить данные прокси", true,
       run([](ApiService& a) { return a.proxyMe(); })},
      {"login", "POST", "/auth/login", false, false, "Неверный логин или пароль", true,
       run([](ApiService& a) { return a.login("u", "p"); })},
      {"tvLoginStart", "POST", "/auth/tv/start", false, false, "Не удалось начать вход по QR", true,
       run([](ApiService& a) { return a.tvLoginStart(); })},
      {"tvLoginPoll", "GET", "/auth/tv/poll", false, false, "Не удалось войти по QR", true,
       run([](ApiService& a) { return a.tvLoginPoll("n"); })},
      {"oauthStart", "POST", "/auth/oauth/start", false, false, "Не удалось начать вход", true,
       run([](ApiService& a) { return a.oauthStart("google"); })},
      {"oauthPoll", "GET", "/auth/oauth/poll", false, false, "Не удалось войти", true,
       run([](ApiService& a) { return a.oauthPoll("n"); })},
      {"tgLoginStart", "POST", "/auth/tg/start", false, false,
       "Не удалось начать вход через Telegram", true,
       run([](ApiService& a) { return a.tgLoginStart(); })},
      {"tgLoginPoll", "GET", "/auth/tg/poll", false, false, "Не удалось войти через Telegram", true,
       run([](ApiService& a) { return a.tgLoginPoll("n"); })},
      {"passwordResetConfirm", "POST", "/auth/password/reset/confirm", false, false,
       "Неверный или устаревший код", true,
       run([](ApiService& a) { return a.passwordResetConfirm("i", "c", "p"); })},
      {"emailChangeRequest", "POST", "/auth/email/request", true, false, "Не удалось отправить код",
       false, run([](ApiService& a) { return a.emailChangeRequest("a@b.c"); })},
      {"emailChangeConfirm", "POST", "/auth/email/confirm", true, false,
       "Неверный или просроченный код", false,
       run([](ApiService& a) { return a.emailChangeConfirm("a@b.c", "1"); })},
      {"tariffs", "GET", "/tariffs", true, true, "Не удалось загрузить тарифы", true,
       run([](ApiService& a) { return a.tariffs(); })},
      {"validatePromo", "POST", "/referral/validate-promo", true, true,
       "Не удалось проверить промокод", true,
       run([](ApiService& a) { return a.validatePromo("X"); })},
      {"createPayment", "POST", "/payment/create", true, false, "Не удалось создать платёж", true,
       run([](ApiService& a) { return a.createPayment("t", std::nullopt); })},
      {"paymentStatus", "GET", "/payment/inv-1", true, false, "Не удалось проверить платёж", true,
       run([](ApiService& a) { return a.paymentStatus("inv-1"); })},
      {"activatePayment", "POST", "/payment/activate", true, false,
       "Не удалось активировать подписку", false,
       run([](ApiService& a) { return a.activatePayment("inv-1"); })},
      {"familyInfo", "GET", "/family/info", true, true, "Не удалось загрузить семью", false,
       run([](ApiService& a) { return a.familyInfo(); })},
      {"joinFamily", "POST", "/family/join", true, false, "Не удалось присоединиться к семье",
       false, run([](ApiService& a) { return a.joinFamily("abc"); })},
      {"leaveFamily", "POST", "/family/leave", true, false, "Не удалось покинуть семью", false,
       run([](ApiService& a) { return a.leaveFamily(); })},
      {"deleteFamily", "DELETE", "/family/delete", true, false, "Не удалось удалить семью", false,
       run([](ApiService& a) { return a.deleteFamily(); })},
      {"addFamilyMember", "POST", "/family/members", true, true, "Не удалось добавить участника",
       true, run([](ApiService& a) { return a.addFamilyMember("Kid"); })},
      {"memberCredentials", "GET", "/family/members/12/link", true, true,
       "Не удалось получить доступ", true,
       run([](ApiService& a) { return a.memberCredentials(12); })},
      {"resetMemberPassword", "POST", "/family/members/12/reset-password", true, true,
       "Не удалось сбросить пароль", true,
       run([](ApiService& a) { return a.resetMemberPassword(12); })},
      {"kickMember", "POST", "/family/kick/34", true, false, "Не удалось удалить участника", false,
       run([](ApiService& a) { return a.kickMember(34); })},
      {"removeFamilyMember", "DELETE", "/family/members/12", true, false,
       "Не удалось удалить участника", false,
       run([](ApiService& a) { return a.removeFamilyMember(12); })},
      {"referralOverview", "GET", "/referral/me", true, true, "Не удалось загрузить приглашения",
       true, run([](ApiService& a) { return a.referralOverview(); })},
      {"createInvite", "POST", "/referral/invite", true, true, "Не удалось создать приглашение",
       true, run([](ApiService& a) { return a.createInvite("f@x.y"); })},
      {"resetInvitePassword", "POST", "/referral/invited/56/reset-password", true, true,
       "Не удалось сбросить пароль", true,
       run([](ApiService& a) { return a.resetInvitePassword(56); })},
      {"supportMessages", "GET", "/support/messages", true, true, "Не удалось загрузить чат", true,
       run([](ApiService& a) { return a.supportMessages(); })},
      {"sendSupportMessage", "POST", "/support/messages", true, true,
       "Не удалось отправить сообщение", true,
       run([](ApiService& a) { return a.sendSupportMessage("hi"); })},
      {"editSupportMessage", "PATCH", "/support/messages/9", true, false,
       "Не удалось изменить сообщение", true,
       run([](ApiService& a) { return a.editSupportMessage(9, "x"); })},
      {"uploadSupportImage", "POST", "/support/upload", true, false,
       "Не удалось загрузить изображение", true,
       run([](ApiService& a) { return a.uploadSupportImage("b", "a.png", "image/png"); })},
  };
}

class FrameTest : public ApiFixture {
 protected:
  // Pins the route on the operation's full path, replacing any earlier answer there, and returns
  // the text the call fails with, as apiError reports it.
  std::string outcome(const Op& op, const Route& route) {
    server.on(op.method, std::string("/api") + op.path, route);
    return apiError(op.call(*api));
  }
};

// With a token stored, each call must make exactly one request with its row's method. The
// authorization header must appear only when the row says token. The 500 answer is there just to
// end the call.
TEST_F(FrameTest, EveryOperationSendsItsMethodPathAndBearerRule) {
  signIn("secret-token");
  for (const Op& op : operations()) {
    SCOPED_TRACE(op.name);
    // Several rows share a path with different methods, for example /support/messages, and only()
    // ignores the method. Clearing here keeps each row's count at one.
    server.clearRequests();
    outcome(op, Route::json(500, json::object()));
    RecordedRequest r = only(std::string("/api") + op.path);
    EXPECT_EQ(r.method, op.method);
    if (op.token) {
      EXPECT_EQ(r.header("authorization"), "Bearer secret-token");
    } else {
      EXPECT_FALSE(r.hasHeader("authorization"));
    }
  }
}

TEST_F(FrameTest, FailuresGiveTheSessionRuleTheDetailTextOrTheFallback) {
  for (const Op& op : operations()) {
    SCOPED_TRACE(op.name);
    // For a row with sessionRule false, the 401 detail comes through unchanged as the error text.
    std::string expired = op.sessionRule ? "Сессия истекла" : "сервер: 401";
    EXPECT_EQ(outcome(op, Route::json(401, {{"detail", "сервер: 401"}})), expired);
    // Only 401 ends the session; a refusal is the server's word.
    EXPECT_EQ(outcome(op, Route::json(403, {{"detail", "Доступ запрещён"}})), "Доступ запрещён");
    // A 403 without a detail gives the fallback, never the session text.
    EXPECT_EQ(outcome(op, Route::json(403, json::object())), op.fallback);
    EXPECT_EQ(outcome(op, Route::json(400, {{"detail", "Текст сервера"}})), "Текст сервера");
    // Detail shapes other than a string are all ignored in favor of the fallback: a list of
    // validation entries, an object, or a number.
    for (const json& detail :
         {json::array({{{"loc", "x"}, {"msg", "bad"}}}), json{{"message", "x"}}, json(42)}) {
      EXPECT_EQ(outcome(op, Route::json(400, {{"detail", detail}})), op.fallback);
    }
    EXPECT_EQ(outcome(op, Route::json(500, json::object())), op.fallback);
    // Non-JSON error bodies, and an empty body with no content type, also fall back.
    EXPECT_EQ(outcome(op, Route::text(500, "Internal Server Error")), op.fallback);
    EXPECT_EQ(outcome(op, Route::text(502, "", "")), op.fallback);
    // Only 200 counts as success. A 201 fails and shows its text detail, and a 204 with no body
    // fails with the fallback.
    EXPECT_EQ(outcome(op, Route::json(201, {{"detail", "создано"}})), "создано");
    EXPECT_EQ(outcome(op, Route::text(204, "", "")), op.fallback);
  }
}

TEST_F(FrameTest, A200WithoutAnObjectIsAFailureForReads) {
  for (const Op& op : operations()) {
    if (!op.readsObject) continue;
    SCOPED_TRACE(op.name);
    // Read rows need a JSON object. An array, a bare string, an empty body labelled as JSON, and a
    // string holding a byte that is not valid UTF-8 each end in the fallback.
    EXPECT_EQ(outcome(op, Route::json(200, json::array({1, 2}))), op.fallback);
    EXPECT_EQ(outcome(op, Route::json(200, "text")), op.fallback);
    EXPECT_EQ(outcome(op, Route::text(200, "", "application/json")), op.fallback);
    EXPECT_EQ(outcome(op, Route::text(200, "{\"token\":\"\xff\"}", "application/json")),
              op.fallback);
  }
}

TEST_F(FrameTest, NoHealthyEndpointFailsBeforeAnyRequest) {
  // The only candidate answers its health check with 503, so every call is expected to fail with
  // the unreachable text. The loop after that checks that every recorded request was a health
  // probe and that no operation reached its own path.
  server.on("GET", "/api/health", Route::json(503, {{"status", "down"}}));
  for (const Op& op : operations()) {
    SCOPED_TRACE(op.name);
    EXPECT_EQ(apiError(op.call(*api)), "Сервер недоступен. Проверьте интернет и попробуйте снова.");
  }
  for (const auto& r : server.requests()) EXPECT_EQ(r.path, "/api/health");
  // The operations that swallow failures swallow this one too.
  EXPECT_TRUE(runTask(api->awgServers()).empty());
  EXPECT_EQ(runTask(api->supportUnread()), 0);
  EXPECT_FALSE(runTask(api->supportTyping()));
  runTask(api->sendSupportTyping());
  runTask(api->awgHeartbeat());
  EXPECT_EQ(apiError(api->appLatestWindows()),
            "Сервер недоступен. Проверьте интернет и попробуйте снова.");
  EXPECT_EQ(apiError(api->unregisterPush("p")),
            "Сервер недоступен. Проверьте интернет и попробуйте снова.");
}

TEST_F(FrameTest, TransportFailuresLeaveAsTheHttpError) {
  // A dropped connection comes out as http::TransportError, not wrapped in an ApiException.
  server.on("GET", "/api/subscription", Route::dropped());
  EXPECT_THROW(runTask(api->subscription()), http::TransportError);
}

TEST_F(FrameTest, HostileBodiesEndInTheFallbackOrATypeError) {
  // An array nested 50000 levels deep is expected to end in the fallback, like any body that
  // cannot be read.
  std::string deep = std::string(50000, '[') + std::string(50000, ']');
  server.on("GET", "/api/subscription", Route::text(200, deep, "application/json"));
  EXPECT_EQ(apiError(api->subscription()), "Не удалось загрузить подписку");
  server.on("GET", "/api/subscription",
            Route::text(400, "{\"detail\":\"\xc3\x28\"}", "application/json"));
  EXPECT_EQ(apiError(api->subscription()), "Не удалось загрузить подписку");
  // Twenty thousand unknown keys do not stop parsing. The array in used_traffic is the member that
  // raises RecordTypeError.
  json wide = json::object();
  for (int i = 0; i < 20000; ++i) wide["k" + std::to_string(i)] = i;
  wide["used_traffic"] = json::array();
  server.on("GET", "/api/subscription", Route::json(200, wide));
  EXPECT_THROW(runTask(api->subscription()), RecordTypeError);
}

// what() returns the message exactly, with no prefix, for the base type and for each derived one,
// including when read through an ApiException reference.
TEST(ErrorTypesTest, TextFormIsExactlyTheMessage) {
  EXPECT_STREQ(ApiException("Сессия истекла").what(), "Сессия истекла");
  EXPECT_STREQ(SubscriptionRequiredException("Нужна активная подписка").what(),
               "Нужна активная подписка");
  // The extra arguments, here an empty list and 3, do not change the message text.
  DeviceLimitException limit("Достигнут лимит устройств", {}, 3);
  EXPECT_STREQ(limit.what(), "Достигнут лимит устройств");
  EXPECT_STREQ(UpdateIntegrityException("Подпись неверна").what(), "Подпись неверна");
  const ApiException& base = limit;
  EXPECT_EQ(base.message(), "Достигнут лимит устройств");
}

// _detail uses only a string detail inside a parsed JSON object. An empty string still counts. A
// null detail, a missing key or a non-object gives the fallback, and raw text is never parsed when
// the json member is absent.
TEST(DetailTest, OnlyATextDetailOfAnObjectCounts) {
  auto with = [](std::optional<json> body, std::string raw = "") {
    http::Response r;
    r.status = 400;
    r.json = std::move(body);
    r.body = std::move(raw);
    return ApiService::_detail(r, "fallback");
  };
  EXPECT_EQ(with(json{{"detail", "x"}}), "x");
  EXPECT_EQ(with(json{{"detail", ""}}), "");
  EXPECT_EQ(with(json{{"detail", nullptr}}), "fallback");
  EXPECT_EQ(with(json::object()), "fallback");
  EXPECT_EQ(with(json("detail")), "fallback");
  EXPECT_EQ(with(std::nullopt, R"({"detail":"x"})"), "fallback");
  // A megabyte of text from the server is shown and logged cut short.
  const std::string huge = with(json{{"detail", std::string(1 << 20, 'x')}});
  // The cut text, ellipsis included, stays within kMaxShownDetailBytes.
  EXPECT_LE(huge.size(), kMaxShownDetailBytes);
  EXPECT_TRUE(huge.ends_with("…"));
}

}  // namespace
}  // namespace kivo::apitest
