/*
 * Drives the login screen through SignInFixture, which provides a recording fake server, named
 * fields and buttons to type into and click, and a controlled clock to advance. The tests cover
 * password sign-in, local validation, backend error text, the busy state, and browser or Telegram
 * sign-in that opens an address and then polls. They also cover refusing addresses of other
 * schemes, stopping the polls once the screen is gone, and the TV remote layout. Each test
 * registers its server routes before start(), so the first request already finds them.
 */
#include "app/features/auth/login_screen.h"

#include <QGuiApplication>

#include <atomic>

#include "app/core/widgets/gradient_button.h"
#include "app/core/services/link_opener.h"
#include "tests/support/harness/sign_in_fixture.h"

namespace kivo::signintest {
namespace {

using engine::UrlLaunchMode;

class LoginScreenTest : public SignInFixture {
 protected:
  // Looked up on every call, so it returns null once the screen has been replaced.
  LoginScreen* login() const { return findIn<LoginScreen>(app.get(), "loginScreen"); }
  size_t requestsTo(const char* path) const { return server.requestsTo(path).size(); }
  // False when the screen is gone, so waits on !busy() also end then.
  bool busy() const { return login() && login()->isBusy(); }
};

TEST_F(LoginScreenTest, SignsInWithTheLoginTrimmedAndThePasswordAsTyped) {
  server.on("POST", "/api/auth/login", Route::json(200, {{"token", "tok-ann"}}));
  start();
  type("login", "  ann  ");
  type("password", " secret ");
  click("signIn");
  ASSERT_TRUE(waitUntil([&] { return signedIn(); }));

  const auto body = server.requestsTo("/api/auth/login").at(0).jsonBody();
  // The login is trimmed to "ann", while the password keeps its surrounding spaces.
  EXPECT_EQ(body, (nlohmann::json{{"login", "ann"}, {"password", " secret "}}));
  EXPECT_EQ(storage->read(), "tok-ann");
  settle();
  // settle() lets the root change after sign-in finish before the shown screen is read.
  EXPECT_EQ(app->shownScreen(), RootScreen::onboarding);
}

TEST_F(LoginScreenTest, BlankFieldsSendNothing) {
  struct Case {
    const char* login;
    const char* password;
  };
  // A login of only spaces counts as blank because it is trimmed before the check.
  for (const Case& c : {Case{"", "secret"}, Case{"   ", "secret"}, Case{"ann", ""}}) {
    SCOPED_TRACE(std::string("login '") + c.login + "', password '" + c.password + "'");
    start();
    type("login", QString::fromUtf8(c.login));
    type("password", QString::fromUtf8(c.password));
    click("signIn");
    EXPECT_EQ(labelText("loginError"), "Введите логин и пароль");
    // Enter in the password field takes the same way.
    QTest::keyClick(input("password"), Qt::Key_Return);
    EXPECT_EQ(labelText("loginError"), "Введите логин и пароль");
    // A short real wait gives any wrongly queued request time to reach the server before the test
    // checks that none came.
    QTest::qWait(50);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(busy());
  }
}

TEST_F(LoginScreenTest, ShowsTheBackendsDetailVerbatimAsPlainText) {
  // The markup and the ampersand must appear as characters, not be rendered.
  const std::string detail = "Аккаунт <b>заблокирован</b> & ждёт проверки";
  server.on("POST", "/api/auth/login", Route::json(401, {{"detail", detail}}));
  start();
  type("login", "ann");
  type("password", "wrong");
  click("signIn");
  ASSERT_TRUE(waitUntil([&] { return requestsTo("/api/auth/login") == 1 && !busy(); }));
  EXPECT_EQ(labelText("loginError").toStdString(), detail);
  // The plain-text format is what keeps the label from interpreting the backend's markup.
  EXPECT_EQ(findIn<QLabel>(app.get(), "loginError")->textFormat(), Qt::PlainText);
  EXPECT_FALSE(signedIn());
  EXPECT_TRUE(input("login")->isEnabled());
  EXPECT_TRUE(find("signIn")->isEnabled());
}

TEST_F(LoginScreenTest, ARunningSignInDisablesEveryWayToStartAnother) {
  // The 400 ms delay keeps the request in flight while the disabled state is checked.
  server.on("POST", "/api/auth/login", Route::json(200, {{"token", "tok"}}, 400ms));
  start();
  type("login", "ann");
  type("password", "secret");
  click("signIn");
  // The screen is busy right after the click, before any answer has arrived.
  ASSERT_TRUE(busy());
  EXPECT_TRUE(findIn<GradientButton>(app.get(), "signIn")->isLoading());
  for (const char* name :
       {"signIn", "forgotPassword", "signInTelegram", "signInGoogle", "signInApple"}) {
    EXPECT_FALSE(find(name)->isEnabled()) << name;
  }
  EXPECT_FALSE(input("login")->isEnabled());
  EXPECT_FALSE(input("password")->isEnabled());
  EXPECT_TRUE(labelText("loginError").isEmpty());
  ASSERT_TRUE(waitUntil([&] { return signedIn(); }));
  EXPECT_EQ(requestsTo("/api/auth/login"), 1u);
}

TEST_F(LoginScreenTest, BrowserSignInOpensTheAddressAndPollsEveryTwoSecondsUntilConfirmed) {
  server.on("POST", "/api/auth/oauth/start",
            Route::json(200, {{"auth_url", "https://id.example/auth?n=n-1"}, {"nonce", "n-1"}}));
  // The counter is shared between the route handler and the test body; it is atomic so both may
  // read and change it.
  std::atomic<int> polls{0};
  server.on("GET", "/api/auth/oauth/poll", [&](const RecordedRequest&) {
    // The first two polls answer 202 pending, and the third brings the token.
    return ++polls < 3 ? Route::json(202, {{"status", "pending"}})
                       : Route::json(200, {{"token", "tok-google"}});
  });
  start();
  click("signInGoogle");
  ASSERT_TRUE(waitUntil([&] { return !engine.urlLauncher->launched.empty(); }));
  EXPECT_EQ(engine.urlLauncher->launched.at(0).url, "https://id.example/auth?n=n-1");
  EXPECT_EQ(engine.urlLauncher->launched.at(0).mode, UrlLaunchMode::kExternalApplication);
  EXPECT_EQ(labelText("pendingProvider"), "Подтвердите вход через Google…");
  EXPECT_EQ(server.requestsTo("/api/auth/oauth/start").at(0).jsonBody(),
            (nlohmann::json{{"provider", "google"}}));

  // After 1999 ms of controlled time there is still no poll; one more millisecond brings the
  // first, so polling begins two seconds after the address opens.
  time.advance(1999ms);
  QTest::qWait(30);
  EXPECT_EQ(polls, 0);
  time.advance(1ms);
  ASSERT_TRUE(waitUntil([&] { return polls == 1; }));

  // advanceUntil moves the controlled clock forward, up to 20 s, until the predicate holds.
  ASSERT_TRUE(advanceUntil(
      time, [&] { return signedIn(); }, 20s));
  // Exactly three polls: polling stops once the token arrives.
  EXPECT_EQ(polls, 3);
  EXPECT_EQ(storage->read(), "tok-google");
  for (const auto& poll : server.requestsTo("/api/auth/oauth/poll")) {
    // Every poll carries the nonce from the start answer as its "nonce" query value.
    EXPECT_EQ(poll.queryValue("nonce"), "n-1");
  }
}

TEST_F(LoginScreenTest, UnconfirmedSignInEndsAfterItsLastPollWithItsOwnText) {
  struct Way {
    const char* button;
    const char* startPath;
    const char* pollPath;
    nlohmann::json start;
    // The number of pending polls before the screen gives up: 90 for the two browser ways and 75
    // for Telegram.
    int tries;
    const char* timeoutText;
  };
  const Way ways[] = {
      {"signInGoogle",
       "/api/auth/oauth/start",
       "/api/auth/oauth/poll",
       {{"auth_url", "https://id.example/g"}, {"nonce", "g"}},
       90,
       "Вход не подтверждён в браузере. Попробуйте ещё раз."},
      {"signInApple",
       "/api/auth/oauth/start",
       "/api/auth/oauth/poll",
       {{"auth_url", "https://id.example/a"}, {"nonce", "a"}},
       90,
       "Вход не подтверждён в браузере. Попробуйте ещё раз."},
      {"signInTelegram",
       "/api/auth/tg/start",
       "/api/auth/tg/poll",
       {{"bot_url", "https://t.me/kivo_vpn_bot?start=t"}, {"nonce", "t"}},
       75,
       "Вход через Telegram не подтверждён. Попробуйте ещё раз."},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.button);
    // One server serves every way, so its log is cleared to count each way's polls on their own.
    server.clearRequests();
    server.on("POST", way.startPath, Route::json(200, way.start));
    server.on("GET", way.pollPath, Route::json(202, {{"status", "pending"}}));
    start();
    const QDateTime opened = time.now();
    click(way.button);
    ASSERT_TRUE(advanceUntil(
        time, [&] { return !busy(); }, 400s));

    EXPECT_EQ(requestsTo(way.pollPath), size_t(way.tries));
    // The polls are two seconds apart; for example, 90 polls span at least 180 000 ms from the
    // click.
    EXPECT_GE(opened.msecsTo(time.now()), int64_t(way.tries) * 2000);
    EXPECT_EQ(labelText("loginError"), QString::fromUtf8(way.timeoutText));
    EXPECT_TRUE(labelText("pendingProvider").isEmpty());
    EXPECT_TRUE(find(way.button)->isEnabled());
    // Ten more seconds bring no new poll, which shows the polling timer has stopped.
    time.advance(10s);
    QTest::qWait(20);
    EXPECT_EQ(requestsTo(way.pollPath), size_t(way.tries));
    EXPECT_FALSE(signedIn());
  }
}

TEST_F(LoginScreenTest, AFailedPollEndsTheSignInAtOnceWithTheBackendsMessage) {
  server.on("POST", "/api/auth/tg/start",
            Route::json(
                200, {{"bot_url", "tg://resolve?domain=kivo_vpn_bot&start=t1"}, {"nonce", "t1"}}));
  // A 403 on the first poll ends the sign-in without waiting for more polls.
  server.on("GET", "/api/auth/tg/poll", Route::json(403, {{"detail", "Вход отклонён"}}));
  start();
  click("signInTelegram");
  ASSERT_TRUE(advanceUntil(
      time, [&] { return !busy(); }, 10s));
  // Telegram's own scheme is allowed for the Telegram way.
  ASSERT_EQ(engine.urlLauncher->launched.size(), 1u);
  EXPECT_EQ(engine.urlLauncher->launched[0].url, "tg://resolve?domain=kivo_vpn_bot&start=t1");
  EXPECT_EQ(requestsTo("/api/auth/tg/poll"), 1u);
  EXPECT_EQ(labelText("loginError"), "Вход отклонён");
  EXPECT_TRUE(labelText("pendingProvider").isEmpty());
}

TEST_F(LoginScreenTest, AnAddressOfAnotherSchemeIsNeverOpenedNorPolled) {
  for (const char* address : {"file:///etc/passwd", "tg://resolve?domain=x", "javascript:1"}) {
    SCOPED_TRACE(address);
    server.clearRequests();
    engine.urlLauncher->launched.clear();
    server.on("POST", "/api/auth/oauth/start",
              Route::json(200, {{"auth_url", address}, {"nonce", "n"}}));
    start();
    click("signInApple");
    ASSERT_TRUE(advanceUntil(
        time, [&] { return !busy(); }, 10s));
    EXPECT_TRUE(engine.urlLauncher->launched.empty());
    // The refusal text comes from kLinkRefusedText in the link opener.
    EXPECT_EQ(labelText("loginError"), QString::fromUtf8(kLinkRefusedText));
    time.advance(10s);
    QTest::qWait(20);
    EXPECT_EQ(requestsTo("/api/auth/oauth/poll"), 0u);
  }
}

TEST_F(LoginScreenTest, LeavingTheScreenStopsThePollsWithoutAWord) {
  server.on("POST", "/api/auth/oauth/start",
            Route::json(200, {{"auth_url", "https://id.example/g"}, {"nonce", "g"}}));
  server.on("GET", "/api/auth/oauth/poll", Route::json(202, {{"status", "pending"}}));
  start();
  click("signInGoogle");
  ASSERT_TRUE(advanceUntil(
      time, [&] { return requestsTo("/api/auth/oauth/poll") == 2; }, 10s));
  // Replacing the navigator's root removes the login screen while a poll cycle is running.
  app->navigator().setRoot(new QWidget);
  settle();
  ASSERT_EQ(login(), nullptr);
  time.advance(30s);
  QTest::qWait(30);
  // The count stays at the two polls made before leaving, even after 30 s.
  EXPECT_EQ(requestsTo("/api/auth/oauth/poll"), 2u);
}

TEST_F(LoginScreenTest, AConfirmationArrivingAfterTheScreenWentDoesNotSignIn) {
  server.on("POST", "/api/auth/oauth/start",
            Route::json(200, {{"auth_url", "https://id.example/g"}, {"nonce", "g"}}));
  // The token answer is delayed by 300 ms so that it arrives after the screen has left.
  server.on("GET", "/api/auth/oauth/poll", Route::json(200, {{"token", "late"}}, 300ms));
  start();
  click("signInGoogle");
  ASSERT_TRUE(advanceUntil(
      time, [&] { return requestsTo("/api/auth/oauth/poll") == 1; }, 10s));
  app->navigator().setRoot(new QWidget);
  settle();
  QTest::qWait(500);
  EXPECT_FALSE(signedIn());
  // Nothing was stored, so the late token was dropped.
  EXPECT_FALSE(storage->read());
}

TEST_F(LoginScreenTest, RemoteControlLayoutMovesBetweenFramesAndEntersFieldsOnActivation) {
  server.on("POST", "/api/auth/login", Route::json(200, {{"token", "tok-tv"}}));
  // Starting with tv set to true opens the TV sign-in root instead of the login screen.
  start(/*tv=*/true);
  EXPECT_EQ(app->shownScreen(), RootScreen::tvLogin);
  // The TV sign-in screen offers the password form as a page above it.
  (void)app->navigator().push(new LoginScreen(app->context()));
  settle();
  ASSERT_NE(login(), nullptr);
  EXPECT_TRUE(login()->isTvLayout());
  for (const char* absent : {"forgotPassword", "signInTelegram", "signInGoogle", "signInApple"}) {
    EXPECT_EQ(find(absent), nullptr) << absent;
  }
  // Focus reaches the login frame only after the event loop runs, so the test waits for it.
  ASSERT_TRUE(waitUntil([&] { return find("loginFrame")->hasFocus(); }));

  // Select on a frame moves the focus into that frame's field.
  QTest::keyClick(find("loginFrame"), Qt::Key_Select);
  EXPECT_TRUE(input("login")->hasFocus());
  QTest::keyClicks(input("login"), "tv-user");
  // Return in the login field moves on to the password field.
  QTest::keyClick(input("login"), Qt::Key_Return);
  EXPECT_TRUE(input("password")->hasFocus());
  QTest::keyClicks(input("password"), "secret");
  // Down leaves the field for the frame below it, and Up moves back to the frame above.
  QTest::keyClick(input("password"), Qt::Key_Down);
  EXPECT_TRUE(find("signInFrame")->hasFocus());
  QTest::keyClick(find("signInFrame"), Qt::Key_Up);
  EXPECT_TRUE(find("passwordFrame")->hasFocus());
  QTest::keyClick(find("passwordFrame"), Qt::Key_Down);
  // Enter on the sign-in frame submits the form.
  QTest::keyClick(find("signInFrame"), Qt::Key_Enter);

  ASSERT_TRUE(waitUntil([&] { return signedIn(); }));
  EXPECT_EQ(server.requestsTo("/api/auth/login").at(0).jsonBody()["login"], "tv-user");
  settle();
  // Signing in clears the frame: the pushed form is gone, the TV shell is at the bottom.
  EXPECT_EQ(app->navigator().depth(), 0);
  EXPECT_EQ(app->shownScreen(), RootScreen::tvShell);
}

}  // namespace
}  // namespace kivo::signintest
