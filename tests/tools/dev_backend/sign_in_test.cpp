/*
 * Checks the dev backend's sign-in routes through ApiService: password login with its per-login
 * attempt limit, missing or unknown tokens, browser and Telegram sign-in confirmed on the local
 * /dev/confirm page, password reset and email change. The backend's request log (requestsTo) shows
 * the status and account of each call. lastCode reads the codes the backend sent, so the reset and
 * email flows finish without real delivery.
 */
#include <httplib.h>

#include "tests/tools/dev_backend/dev_backend_fixture.h"

namespace kivo::devbackendtest {
namespace {

TEST_F(DevBackendTest, PasswordSignInGivesAFreshTokenThatOpensTheAccount) {
  EXPECT_EQ(apiError(api->login("active", "wrong")), "Неверный логин или пароль");
  EXPECT_EQ(apiError(api->login("nobody", "active123")), "Неверный логин или пароль");

  // The email with surrounding spaces works as a login just like the username. Each successful
  // login mints a new token of at least 32 characters.
  const std::string first = runTask(api->login("  active@kivo.test ", "active123"));
  const std::string second = runTask(api->login("active", "active123"));
  EXPECT_NE(first, second);
  EXPECT_GE(first.size(), 32u);

  // Only after the token is stored are the following calls made as "active".
  runTask(tokens->set(first));
  Account me = runTask(api->me());
  EXPECT_EQ(me.username, "active");
  EXPECT_EQ(me.email, "active@kivo.test");
  Subscription sub = runTask(api->subscription());
  EXPECT_TRUE(sub.isActive());
  EXPECT_EQ(sub.tariffId, "month");
  EXPECT_FALSE(sub.trialAvailable);
  ASSERT_TRUE(sub.daysLeft.has_value());
  EXPECT_GT(*sub.daysLeft, 20);

  // The request log never holds the password.
  auto logins = backend.requestsTo("/api/auth/login");
  // The four logins are two failures and two successes. The first, a wrong password, is logged
  // with 401, and no logged body contains the password. The me call is logged against account
  // "active".
  ASSERT_EQ(logins.size(), 4u);
  for (const auto& r : logins) EXPECT_EQ(r.body.find("active123"), std::string::npos) << r.body;
  EXPECT_EQ(logins[0].status, 401);
  EXPECT_EQ(backend.requestsTo("/api/auth/me").front().account, "active");
}

TEST_F(DevBackendTest, AMissingOrUnknownTokenIsAnExpiredSession) {
  // With no token, and then with an unknown one, me and subscription fail as an expired session.
  // supportUnread instead returns -1 and awgServers an empty list, without throwing. The first me
  // call is logged as 401.
  EXPECT_EQ(apiError(api->me()), "Сессия истекла");
  runTask(tokens->set("not-a-token-of-this-server"));
  EXPECT_EQ(apiError(api->subscription()), "Сессия истекла");
  EXPECT_EQ(runTask(api->supportUnread()), -1);
  EXPECT_TRUE(runTask(api->awgServers()).empty());
  EXPECT_EQ(backend.requestsTo("/api/auth/me").front().status, 401);
}

TEST_F(DevBackendTest, SignInAttemptsAreLimitedPerLogin) {
  // Five wrong passwords for "trial" lock that login, so even the right password then gets the
  // too-many-attempts message. "active" still signs in, which shows the counter is kept per login.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(apiError(api->login("trial", "x")), "Неверный логин или пароль");
  EXPECT_EQ(apiError(api->login("trial", "trial123")), "Слишком много попыток. Подождите минуту.");
  EXPECT_NO_THROW(runTask(api->login("active", "active123")));
}

TEST_F(DevBackendTest, BrowserAndTelegramSignInWaitForTheLocalConfirmationPage) {
  OAuthStart oauth = runTask(api->oauthStart("google"));
  // The auth URL begins with this backend's /dev/confirm/<nonce> page. A poll before confirmation
  // returns nullopt.
  EXPECT_EQ(oauth.authUrl.rfind(backend.baseUrl() + "/dev/confirm/" + oauth.nonce, 0), 0u)
      << oauth.authUrl;
  EXPECT_EQ(runTask(api->oauthPoll(oauth.nonce)), std::nullopt);

  // The page's button, as a browser sends it.
  httplib::Client browser("127.0.0.1", backend.port());
  browser.set_default_headers({{"Origin", backend.baseUrl()}});
  auto page = browser.Get("/dev/confirm/" + oauth.nonce);
  ASSERT_TRUE(page);
  // The page offers a button to confirm as "owner". Posting login=owner, as that button does,
  // answers 200.
  EXPECT_NE(page->body.find("Подтвердить как owner"), std::string::npos);
  auto pressed = browser.Post("/dev/confirm/" + oauth.nonce, "login=owner",
                              "application/x-www-form-urlencoded");
  ASSERT_TRUE(pressed);
  EXPECT_EQ(pressed->status, 200);

  auto token = runTask(api->oauthPoll(oauth.nonce));
  ASSERT_TRUE(token.has_value());
  // The token is handed out once; a second poll on the same nonce is not found.
  EXPECT_EQ(apiError(api->oauthPoll(oauth.nonce)), "Вход не найден или устарел");  // spent
  runTask(tokens->set(*token));
  EXPECT_EQ(runTask(api->me()).username, "owner");

  TgLoginStart tg = runTask(api->tgLoginStart());
  EXPECT_EQ(tg.botUrl, backend.baseUrl() + "/dev/confirm/" + tg.nonce);
  EXPECT_EQ(runTask(api->tgLoginPoll(tg.nonce)), std::nullopt);
  // A nonce of another sign-in kind is unknown to this poll.
  EXPECT_EQ(apiError(api->oauthPoll(tg.nonce)), "Вход не найден или устарел");
  // confirmSignIn confirms straight from the test, without the page, here as "trial".
  ASSERT_TRUE(backend.confirmSignIn(tg.nonce, "trial"));
  auto tgToken = runTask(api->tgLoginPoll(tg.nonce));
  ASSERT_TRUE(tgToken.has_value());
  runTask(tokens->set(*tgToken));
  EXPECT_EQ(runTask(api->me()).username, "trial");

  TgLoginStart rejected = runTask(api->tgLoginStart());
  // Posting action=reject makes the poll fail with the rejected-sign-in message instead of
  // returning nullopt.
  ASSERT_TRUE(browser.Post("/dev/confirm/" + rejected.nonce, "action=reject",
                           "application/x-www-form-urlencoded"));
  EXPECT_EQ(apiError(api->tgLoginPoll(rejected.nonce)), "Вход отклонён");
}

TEST_F(DevBackendTest, PasswordResetSendsACodeAndTheCodeSetsTheNewPassword) {
  // The reported channel depends on the account: "telegram" for active, "email" for trial. An
  // unknown login yields nullopt, not an error.
  EXPECT_EQ(runTask(api->passwordResetRequest("active")), "telegram");
  EXPECT_EQ(runTask(api->passwordResetRequest("trial@kivo.test")), "email");
  EXPECT_EQ(runTask(api->passwordResetRequest("nobody")), std::nullopt);

  EXPECT_EQ(apiError(api->passwordResetConfirm("trial", "000000x", "newpass1")),
            "Неверный или устаревший код");
  // lastCode reads the code sent for "trial". Confirming with it, even with a leading space,
  // returns a session token and replaces the password, so trial123 stops working.
  auto code = backend.lastCode("trial");
  ASSERT_TRUE(code.has_value());
  const std::string token = runTask(api->passwordResetConfirm("trial", " " + *code, "newpass1"));
  runTask(tokens->set(token));
  EXPECT_EQ(runTask(api->me()).username, "trial");
  EXPECT_EQ(apiError(api->login("trial", "trial123")), "Неверный логин или пароль");
  EXPECT_NO_THROW(runTask(api->login("trial", "newpass1")));
  // A code works once.
  EXPECT_EQ(apiError(api->passwordResetConfirm("trial", *code, "again12")),
            "Неверный или устаревший код");
}

TEST_F(DevBackendTest, EmailChangeNeedsTheCodeSentToTheNewAddress) {
  signInAs("active");
  EXPECT_EQ(apiError(api->emailChangeRequest("no-at-sign")), "Укажите корректный email");
  EXPECT_EQ(apiError(api->emailChangeRequest("trial@kivo.test")), "Этот email уже занят");
  runTask(api->emailChangeRequest(" New@Kivo.test "));
  auto code = backend.lastCode("new@kivo.test");
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(apiError(api->emailChangeConfirm("New@Kivo.test", "x" + *code)),
            "Неверный или просроченный код");
  Account changed = runTask(api->emailChangeConfirm("New@Kivo.test", *code));
  EXPECT_EQ(changed.email, "New@Kivo.test");
  EXPECT_EQ(runTask(api->me()).email, "New@Kivo.test");
  EXPECT_NO_THROW(runTask(api->login("new@kivo.test", "active123")));
}

}  // namespace
}  // namespace kivo::devbackendtest
