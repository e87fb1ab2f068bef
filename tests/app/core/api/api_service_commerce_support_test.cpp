/*
 * Exercises the paid and social features of ApiService: plans, promo codes, payments, family
 * groups, referrals and the support chat, with a token stored before every test. Each test pins a
 * route on the fixture server, runs the call, and then checks both the parsed record and the body
 * that was sent. Some bodies are compared byte for byte to fix key order and explicit nulls. A
 * malformed member is expected to raise RecordTypeError rather than an ApiException. A few support
 * calls are expected to swallow every failure and hand back a neutral value.
 */
#include "tests/app/core/api/api_fixture.h"

namespace kivo::apitest {
namespace {

using nlohmann::json;

// Runs the base setup first and then stores the default token, so every test here and in the
// support subclass starts signed in.
class CommerceOperationsTest : public ApiFixture {
 protected:
  void SetUp() override {
    ApiFixture::SetUp();
    signIn();
  }
};

// A price of 199.9 is expected to read back as 199, so the fraction is dropped. A plan that has
// only an id raises RecordTypeError instead of being skipped.
TEST_F(CommerceOperationsTest, PlansPromoAndPayment) {
  server.on("GET", "/api/tariffs",
            Route::json(200, {{"tariffs",
                               {{{"id", "m1"},
                                 {"name", "Месяц"},
                                 {"price", 199.9},
                                 {"duration_days", 30},
                                 {"is_trial", true}}}}}));
  auto plans = runTask(api->tariffs());
  ASSERT_EQ(plans.size(), 1u);
  EXPECT_EQ(plans[0].price, 199);
  EXPECT_TRUE(plans[0].isTrial);
  server.on("GET", "/api/tariffs", Route::json(200, {{"tariffs", {{{"id", "x"}}}}}));
  EXPECT_THROW(runTask(api->tariffs()), RecordTypeError);

  server.on("POST", "/api/referral/validate-promo",
            Route::json(200, {{"valid", true}, {"discount_percent", 20}}));
  // The promo code is trimmed before sending: " SPRING " goes out as SPRING.
  PromoValidation promo = runTask(api->validatePromo(" SPRING "));
  EXPECT_TRUE(promo.valid);
  EXPECT_EQ(promo.discountPercent, 20);
  EXPECT_EQ(only("/api/referral/validate-promo").jsonBody(), (json{{"code", "SPRING"}}));

  server.on("POST", "/api/payment/create",
            Route::json(200, {{"invoice_id", "FREE_1"}, {"payment_url", "https://pay"}}));
  // The answer has only invoice_id and payment_url, so amount comes out as 0. The raw bodies below
  // show that promo_code is always written after tariff_id, as null when no code is given.
  PaymentCreate pay = runTask(api->createPayment("m1", std::nullopt));
  EXPECT_EQ(pay.invoiceId, "FREE_1");
  EXPECT_EQ(pay.amount, 0);
  runTask(api->createPayment("m1", "SPRING"));
  auto creates = server.requestsTo("/api/payment/create");
  ASSERT_EQ(creates.size(), 2u);
  EXPECT_EQ(creates[0].body, R"({"tariff_id":"m1","promo_code":null})");
  EXPECT_EQ(creates[1].body, R"({"tariff_id":"m1","promo_code":"SPRING"})");

  // The route is registered under the path with a plain space, so the id "inv 1" has to arrive
  // intact. An answer with no status reads as pending, while a non-text status raises
  // RecordTypeError.
  server.on("GET", "/api/payment/inv 1", Route::json(200, json::object()));
  EXPECT_EQ(runTask(api->paymentStatus("inv 1")), "pending");
  server.on("GET", "/api/payment/inv 1", Route::json(200, {{"status", "paid"}}));
  EXPECT_EQ(runTask(api->paymentStatus("inv 1")), "paid");
  server.on("GET", "/api/payment/inv 1", Route::json(200, {{"status", 1}}));
  EXPECT_THROW(runTask(api->paymentStatus("inv 1")), RecordTypeError);

  server.on("POST", "/api/payment/activate", Route::json(200, json::object()));
  runTask(api->activatePayment("inv-1"));
  EXPECT_EQ(only("/api/payment/activate").jsonBody(), (json{{"invoice_id", "inv-1"}}));

  // cancelPendingPayment returns normally on a 500. The check only confirms that it issued a
  // DELETE.
  server.on("DELETE", "/api/payment/pending", Route::json(500, json::object()));
  runTask(api->cancelPendingPayment());
  EXPECT_EQ(only("/api/payment/pending").method, "DELETE");
}

TEST_F(CommerceOperationsTest, Family) {
  // A JSON null answer means the user has no family and gives an empty optional. In the next
  // answer maxMembers is absent and reads as 5.
  server.on("GET", "/api/family/info", Route::json(200, nullptr));
  EXPECT_EQ(runTask(api->familyInfo()).has_value(), false);
  server.on("GET", "/api/family/info",
            Route::json(200, {{"id", 1},
                              {"owner_user_id", 10},
                              {"invite_code", "ABC"},
                              {"members", {{{"user_id", 10}, {"is_owner", true}}}}}));
  auto family = runTask(api->familyInfo());
  ASSERT_TRUE(family);
  EXPECT_EQ(family->members.at(0).userId, 10);
  EXPECT_EQ(family->maxMembers, 5);

  server.on("POST", "/api/family/join", Route::json(200, json::object()));
  // The invite code is trimmed and upper-cased before sending: "  abc-d1 " becomes ABC-D1.
  runTask(api->joinFamily("  abc-d1 "));
  EXPECT_EQ(only("/api/family/join").jsonBody(), (json{{"invite_code", "ABC-D1"}}));

  server.on("POST", "/api/family/members",
            Route::json(200, {{"login", "kid1"}, {"password", "pw"}, {"member_id", 12}}));
  FamilySlotCredentials slot = runTask(api->addFamilyMember(" Kid "));
  EXPECT_EQ(slot.memberId, 12);
  EXPECT_EQ(only("/api/family/members").jsonBody(), (json{{"label", "Kid"}}));

  server.on("POST", "/api/family/leave", Route::json(200, json::object()));
  runTask(api->leaveFamily());
  // leaveFamily and resetMemberPassword both post an empty body, and the member id goes into the
  // path.
  EXPECT_TRUE(only("/api/family/leave").body.empty());
  server.on("POST", "/api/family/members/12/reset-password",
            Route::json(200, {{"login", "kid1"}, {"password", "new"}}));
  EXPECT_EQ(runTask(api->resetMemberPassword(12)).password, "new");
  EXPECT_TRUE(only("/api/family/members/12/reset-password").body.empty());
}

TEST_F(CommerceOperationsTest, Referral) {
  server.on("GET", "/api/referral/me",
            Route::json(200, {{"referral_code", "R1"}, {"invited", {{{"user_id", 3}}}}}));
  ReferralOverview ref = runTask(api->referralOverview());
  EXPECT_EQ(ref.referralCode, "R1");
  // An invited entry carrying only user_id gets the default label.
  EXPECT_EQ(ref.invited.at(0).label, "Друг");

  struct Case {
    Route route;
    std::string message;
  };
  // Each invite failure maps in its own way. A 422 with a list-shaped detail gives the fixed email
  // text, while a 422 with a text detail passes through. A 429 uses the detail if present and the
  // fixed text otherwise. A 401 gives the session text even though a detail is sent. A 403 passes
  // its text detail. Everything else gives the fallback.
  std::vector<Case> invites = {
      {Route::json(422, {{"detail", {{{"msg", "bad email"}}}}}), "Укажите корректный email друга"},
      {Route::json(422, {{"detail", "Почта занята"}}), "Почта занята"},
      {Route::json(429, json::object()), "Слишком много приглашений"},
      {Route::json(429, {{"detail", "Лимит"}}), "Лимит"},
      {Route::json(401, {{"detail", "x"}}), "Сессия истекла"},
      {Route::json(403, {{"detail", "Приглашения закрыты"}}), "Приглашения закрыты"},
      {Route::json(403, json::object()), "Не удалось создать приглашение"},
      {Route::json(500, json::object()), "Не удалось создать приглашение"},
  };
  for (const auto& c : invites) {
    server.on("POST", "/api/referral/invite", c.route);
    EXPECT_EQ(apiError(api->createInvite("f@x.y")), c.message);
  }
  server.on("POST", "/api/referral/invite",
            Route::json(200, {{"login", "f"}, {"password", "p"}, {"bonus_days", 7}}));
  // The email is trimmed before sending, and bonus_days is read from the 200 answer.
  EXPECT_EQ(runTask(api->createInvite(" f@x.y ")).bonusDays, 7);
  EXPECT_EQ(server.requestsTo("/api/referral/invite").back().jsonBody(),
            (json{{"email", "f@x.y"}}));

  server.on("POST", "/api/referral/invited/5/reset-password",
            Route::json(200, {{"password", "n"}}));
  EXPECT_EQ(runTask(api->resetInvitePassword(5)), "n");
  // A 200 without a password counts as a failure with the fallback text.
  server.on("POST", "/api/referral/invited/5/reset-password", Route::json(200, json::object()));
  EXPECT_EQ(apiError(api->resetInvitePassword(5)), "Не удалось сбросить пароль");
}

// Reuses the signed-in setup for the support chat calls.
class SupportOperationsTest : public CommerceOperationsTest {};

TEST_F(SupportOperationsTest, UnreadAndTypingNeverFail) {
  struct Case {
    Route route;
    int64_t unread;
  };
  // supportUnread never throws. A numeric unread, even 2.0, comes back as an integer. A 401 gives
  // -1 as a separate signal. Any other failure, including a dropped connection, a text "3" or a
  // missing member, gives 0.
  std::vector<Case> cases = {
      {Route::json(200, {{"unread", 2.0}}), 2}, {Route::json(200, {{"unread", 5}}), 5},
      {Route::json(401, json::object()), -1},   {Route::json(403, json::object()), 0},
      {Route::json(500, json::object()), 0},    {Route::json(200, {{"unread", "3"}}), 0},
      {Route::json(200, json::object()), 0},    {Route::dropped(), 0},
  };
  for (const auto& c : cases) {
    server.on("GET", "/api/support/unread", c.route);
    EXPECT_EQ(runTask(api->supportUnread()), c.unread);
  }
  server.on("GET", "/api/support/typing", Route::json(200, {{"typing", true}}));
  EXPECT_TRUE(runTask(api->supportTyping()));
  // supportTyping is true only for a JSON boolean true. The string "true", a 401 and a dropped
  // connection all read as false.
  for (const Route& r : {Route::json(200, {{"typing", "true"}}), Route::json(401, json::object()),
                         Route::dropped()}) {
    server.on("GET", "/api/support/typing", r);
    EXPECT_FALSE(runTask(api->supportTyping()));
  }
  server.on("POST", "/api/support/typing", Route::dropped());
  // Clears the earlier GET requests to the same path. only() filters by path, not method, so
  // without this it would count them too. sendSupportTyping swallows the dropped connection.
  server.clearRequests();
  runTask(api->sendSupportTyping());
  EXPECT_EQ(only("/api/support/typing").method, "POST");
  EXPECT_TRUE(only("/api/support/typing").body.empty());
}

TEST_F(SupportOperationsTest, MessagesCarryTheBaseAddress) {
  server.on("GET", "/api/support/messages",
            Route::json(200, {{"messages", {{{"id", 1}, {"attachment_token", "tk"}}}}}));
  auto messages = runTask(api->supportMessages());
  ASSERT_EQ(messages.size(), 1u);
  // The attachment URL is built from the server's base address, then /api/support/attachment/,
  // then the token.
  EXPECT_EQ(messages[0].attachmentUrl, server.baseUrl() + "/api/support/attachment/tk");

  server.on("POST", "/api/support/messages", Route::json(200, {{"id", 2}, {"body", ""}}));
  // Removes the GET to /api/support/messages above so that requestsTo counts only the two sends.
  server.clearRequests();
  runTask(api->sendSupportMessage("", std::nullopt, 44));
  runTask(api->sendSupportMessage("hi", 7, 8));
  auto sent = server.requestsTo("/api/support/messages");
  ASSERT_EQ(sent.size(), 2u);
  // Keys go out in the order body, reply_to_id, attachment_id. A missing reply id is left out
  // entirely, whereas promo_code was written as null. An empty body text is still sent.
  EXPECT_EQ(sent[0].body, R"({"body":"","attachment_id":44})");
  EXPECT_EQ(sent[1].body, R"({"body":"hi","reply_to_id":7,"attachment_id":8})");

  server.on("PATCH", "/api/support/messages/9", Route::json(200, {{"id", 9}, {"edited", true}}));
  EXPECT_TRUE(runTask(api->editSupportMessage(9, "new")).edited);
  // An edit sends a PATCH to the message's own path, with only the new body.
  EXPECT_EQ(only("/api/support/messages/9").body, R"({"body":"new"})");
}

// Each upload is one multipart file part named file, carrying the given file name and bytes. The
// content type png has no slash and is sent as application/octet-stream instead.
TEST_F(SupportOperationsTest, UploadSendsOneFilePart) {
  server.on("POST", "/api/support/upload", Route::json(200, {{"attachment_id", 31}}));
  EXPECT_EQ(runTask(api->uploadSupportImage(QByteArray("PNG"), "a.png", "image/png")), 31);
  runTask(api->uploadSupportImage(QByteArray("raw"), "b.bin", "png"));
  auto uploads = server.requestsTo("/api/support/upload");
  ASSERT_EQ(uploads.size(), 2u);
  ASSERT_EQ(uploads[0].files.size(), 1u);
  EXPECT_EQ(uploads[0].files[0].name, "file");
  EXPECT_EQ(uploads[0].files[0].fileName, "a.png");
  EXPECT_EQ(uploads[0].files[0].contentType, "image/png");
  EXPECT_EQ(uploads[0].files[0].content, "PNG");
  EXPECT_EQ(uploads[1].files.at(0).contentType, "application/octet-stream");

  // An attachment_id sent as text raises RecordTypeError rather than being converted.
  server.on("POST", "/api/support/upload", Route::json(200, {{"attachment_id", "31"}}));
  EXPECT_THROW(runTask(api->uploadSupportImage(QByteArray("x"), "a.png", "image/png")),
               RecordTypeError);
}

}  // namespace
}  // namespace kivo::apitest
