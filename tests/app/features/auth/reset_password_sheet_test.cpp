/*
 * Exercises the password-reset sheet, which opens as an overlay from the login screen's
 * forgotPassword button. The sheet has two stages: the first posts the identifier to the reset
 * request route, and once a code is sent the second posts the identifier, code and new password to
 * the confirm route, whose token signs the user in. The tests also pin the texts that depend on
 * the channel, the Tab order, a layout that fits without scrolling, and what survives changing the
 * identifier or closing the sheet.
 */
#include "app/features/auth/reset_password_sheet.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/features/auth/login_screen.h"
#include "tests/support/harness/sign_in_fixture.h"

namespace kivo::signintest {
namespace {

class ResetPasswordSheetTest : public SignInFixture {
 protected:
  // Whatever is typed in the login field is carried into the sheet; the result is null if the top
  // overlay is not a reset sheet.
  ResetPasswordSheet* openSheet(const QString& login = {}) {
    start();
    type("login", login);
    click("forgotPassword");
    settle();
    return dynamic_cast<ResetPasswordSheet*>(app->overlays().top());
  }
  ResetPasswordSheet* sheet() const {
    // Guards against the app not yet being started.
    return app ? dynamic_cast<ResetPasswordSheet*>(app->overlays().top()) : nullptr;
  }
  void requestCode(const char* channel) {
    server.on("POST", "/api/auth/password/reset/request",
              Route::json(200, {{"channel", channel ? nlohmann::json(channel) : nullptr}}));
    click("resetMain");
    // Waits until the sheet reports that the code was sent, which means the second stage is
    // showing.
    ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->codeSent(); }));
  }
};

TEST_F(ResetPasswordSheetTest, ExplanationAndCodeHintFollowTheChannel) {
  struct Case {
    std::optional<QString> channel;
    QString explanation;
    QString hint;
  };
  const Case cases[] = {
      {QStringLiteral("telegram"),
       "Код отправлен в Telegram — откройте чат с ботом @kivo_vpn_bot. Введите код и задайте "
       "новый пароль.",
       "Код из Telegram"},
      {QStringLiteral("email"),
       "Мы отправили код на почту, привязанную к аккаунту. Введите его и задайте новый пароль.",
       "Код из письма"},
      {QStringLiteral("sms"),
       "Если аккаунт найден, код отправлен на почту или в Telegram-бот @kivo_vpn_bot. Не "
       "пришёл? Откройте бота, нажмите Start и повторите.",
       "Код из письма"},
      {std::nullopt,
       "Если аккаунт найден, код отправлен на почту или в Telegram-бот @kivo_vpn_bot. Не "
       "пришёл? Откройте бота, нажмите Start и повторите.",
       "Код из письма"},
  };
  for (const Case& c : cases) {
    // Only "telegram" changes the hint; "sms" and a missing channel both fall back to the general
    // explanation.
    EXPECT_EQ(ResetPasswordSheet::explanationFor(true, c.channel), c.explanation);
    EXPECT_EQ(ResetPasswordSheet::codeHintFor(c.channel), c.hint);
  }
  // Before a code is sent, the explanation is the same whatever the channel.
  EXPECT_EQ(ResetPasswordSheet::explanationFor(false, QStringLiteral("email")),
            "Введите логин, ID или email. Код придёт на привязанную почту, а если её нет — в "
            "Telegram (наш бот).");
}

TEST_F(ResetPasswordSheetTest, RequestsACodeForTheTrimmedIdentifierThenSignsInWithTheToken) {
  server.on("POST", "/api/auth/password/reset/confirm", Route::json(200, {{"token", "tok-new"}}));
  ResetPasswordSheet* opened = openSheet("  ann ");
  ASSERT_NE(opened, nullptr);
  // The identifier "  ann " from the login field arrives trimmed.
  EXPECT_EQ(input("resetIdentifier")->text(), "ann");
  EXPECT_FALSE(find("resetCode")->isVisible());
  EXPECT_FALSE(find("resetChangeIdentifier")->isVisible());

  // An identifier of only spaces is rejected locally, and no request is sent.
  type("resetIdentifier", "   ");
  click("resetMain");
  EXPECT_EQ(labelText("resetError"), "Введите логин или email");
  QTest::qWait(30);
  EXPECT_TRUE(server.requestsTo("/api/auth/password/reset/request").empty());

  type("resetIdentifier", " ann@example.org ");
  requestCode("telegram");
  EXPECT_EQ(server.requestsTo("/api/auth/password/reset/request").at(0).jsonBody(),
            (nlohmann::json{{"identifier", "ann@example.org"}}));
  EXPECT_EQ(labelText("resetExplanation"),
            ResetPasswordSheet::explanationFor(true, QStringLiteral("telegram")));
  EXPECT_EQ(input("resetCode")->placeholderText(), "Код из Telegram");
  EXPECT_FALSE(input("resetIdentifier")->isEnabled());
  EXPECT_TRUE(labelText("resetError").isEmpty());

  struct Invalid {
    const char* code;
    const char* password;
  };
  // A code of spaces, or a password of 7 characters, is rejected; the password needs at least 8.
  for (const Invalid& c : {Invalid{"   ", "12345678"}, Invalid{"123456", "1234567"}}) {
    type("resetCode", QString::fromUtf8(c.code));
    type("resetNewPassword", QString::fromUtf8(c.password));
    click("resetMain");
    EXPECT_EQ(labelText("resetError"), "Код и новый пароль (от 8 символов)") << c.code;
  }
  QTest::qWait(30);
  EXPECT_TRUE(server.requestsTo("/api/auth/password/reset/confirm").empty());

  type("resetCode", " 123456 ");
  // " 2345678" is 8 characters counting its leading space, so it passes, and it is sent untrimmed
  // while the code is trimmed.
  type("resetNewPassword", " 2345678");
  click("resetMain");
  ASSERT_TRUE(waitUntil([&] { return signedIn(); }));
  EXPECT_EQ(
      server.requestsTo("/api/auth/password/reset/confirm").at(0).jsonBody(),
      (nlohmann::json{
          {"identifier", "ann@example.org"}, {"code", "123456"}, {"new_password", " 2345678"}}));
  EXPECT_EQ(storage->read(), "tok-new");
  settle();
  // Signing in closes the sheet.
  EXPECT_EQ(app->overlays().count(), 0);
  EXPECT_EQ(app->shownScreen(), RootScreen::onboarding);
}

TEST_F(ResetPasswordSheetTest, EnterInTheIdentifierAsksForTheCodeAndTabWalksTheNextFields) {
  server.on("POST", "/api/auth/password/reset/request", Route::json(200, {{"channel", "email"}}));
  ASSERT_NE(openSheet("ann"), nullptr);
  QLineEdit* id = input("resetIdentifier");
  id->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(id, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return sheet() && sheet()->codeSent(); }));
  settle();
  QLineEdit* code = input("resetCode");
  QLineEdit* password = input("resetNewPassword");
  // Focus is given with the Tab reason, as if it had arrived by keyboard.
  code->setFocus(Qt::TabFocusReason);
  QTest::keyClick(code, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), password) << "Tab from the code";
  QTest::keyClick(password, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), code) << "Shift+Tab from the new password";
}

TEST_F(ResetPasswordSheetTest, TheSecondStageFitsTheSheetWithoutAScrollBar) {
  ResetPasswordSheet* opened = openSheet("ann");
  ASSERT_NE(opened, nullptr);
  // The whole form shows at the sheet's width: no scroll bar, fields as wide as the first
  // stage's, and the bottom padding in view under the last row.
  auto fits = [&](const char* stage) {
    settle();
    auto* scroll = opened->findChild<QScrollArea*>("sheetScroll");
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << stage;
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0) << stage;
    // The identifier field spans the sheet's width minus 16 px of padding on each side.
    EXPECT_EQ(find("resetIdentifier")->width(), opened->width() - 2 * 16) << stage;
    // Nothing scrolls away, and nothing is squeezed into less than the form needs.
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << stage;
    QWidget* content = scroll->widget();
    // A content height below heightForWidth would mean the form had been squeezed.
    EXPECT_GE(content->height(), content->heightForWidth(content->width())) << stage;
  };
  requestCode("telegram");
  fits("telegram");
  type("resetCode", "123456");
  type("resetNewPassword", "short");
  click("resetMain");
  EXPECT_EQ(labelText("resetError"), "Код и новый пароль (от 8 символов)");
  fits("invalid code");
  // Goes back to the first stage and asks again, this time with no channel in the answer.
  click("resetChangeIdentifier");
  requestCode(nullptr);
  fits("unknown channel");
}

TEST_F(ResetPasswordSheetTest, TheErrorLineKeepsTheFormsSpacing) {
  ResetPasswordSheet* opened = openSheet("ann");
  ASSERT_NE(opened, nullptr);
  requestCode("telegram");
  // Every row of the form as tall as it needs (a label given more shows its text adrift in it),
  // one spacing apart, the first one under the title as far as before.
  auto layoutOf = [&](const char* stage) {
    settle();
    QWidget* title = opened->findChild<QWidget*>("sheetTitle");
    std::vector<QWidget*> rows;
    QVBoxLayout* form = opened->contentLayout();
    for (int i = 0; i < form->count(); ++i) {
      QWidget* row = form->itemAt(i)->widget();
      // Hidden rows are skipped, so the error row counts only while it shows.
      if (row != nullptr && row->isVisible()) rows.push_back(row);
    }
    // The second stage has at least six visible rows.
    EXPECT_GE(rows.size(), 6u) << stage;
    for (size_t i = 0; i < rows.size(); ++i) {
      QWidget* row = rows[i];
      if (auto* label = qobject_cast<QLabel*>(row)) {
        // A label taller than its heightForWidth would leave its text floating inside it.
        EXPECT_EQ(label->height(), label->heightForWidth(label->width()))
            << stage << ": " << label->objectName().toStdString();
      }
      if (i > 0) {
        const QWidget* above = rows[i - 1];
        // The gap between the bottom of one row and the top of the next must equal the layout's
        // spacing.
        EXPECT_EQ(row->y() - (above->y() + above->height()), form->spacing())
            << stage << ": above " << row->objectName().toStdString();
      }
    }
    // Returns the distance, in sheet coordinates, from the title's bottom edge to the first row's
    // top, so it can be compared before and after the error shows.
    return rows.front()->mapTo(opened, QPoint(0, 0)).y() -
           title->mapTo(opened, QPoint(0, title->height())).y();
  };
  const int underTitle = layoutOf("no error");
  type("resetCode", "123456");
  type("resetNewPassword", "short");
  click("resetMain");
  ASSERT_EQ(labelText("resetError"), "Код и новый пароль (от 8 символов)");
  EXPECT_EQ(layoutOf("error"), underTitle);
}

TEST_F(ResetPasswordSheetTest, ChangingTheIdentifierKeepsWhatWasTypedAndTheBackendsAnswer) {
  ASSERT_NE(openSheet("ann"), nullptr);
  requestCode("email");
  type("resetCode", "777");
  type("resetNewPassword", "password1");
  // The confirmation is refused, so the backend's detail becomes the error.
  server.on("POST", "/api/auth/password/reset/confirm",
            Route::json(400, {{"detail", "Неверный или устаревший код"}}));
  click("resetMain");
  ASSERT_TRUE(waitUntil([&] { return !sheet()->isBusy() && !labelText("resetError").isEmpty(); }));
  EXPECT_EQ(labelText("resetError"), "Неверный или устаревший код");

  click("resetChangeIdentifier");
  // Changing the identifier returns to the first stage but keeps the channel, the error and both
  // typed values.
  EXPECT_FALSE(sheet()->codeSent());
  EXPECT_TRUE(input("resetIdentifier")->isEnabled());
  EXPECT_FALSE(find("resetCode")->isVisible());
  EXPECT_EQ(sheet()->channel(), QStringLiteral("email"));
  EXPECT_EQ(labelText("resetError"), "Неверный или устаревший код");
  EXPECT_EQ(input("resetCode")->text(), "777");
  EXPECT_EQ(input("resetNewPassword")->text(), "password1");
}

TEST_F(ResetPasswordSheetTest, ARequestThatCannotReachTheBackendShowsItsFailure) {
  ResetPasswordSheet* opened = openSheet("ann");
  ASSERT_NE(opened, nullptr);
  // Only the health route is made to fail; the reset request is then expected to end with an error
  // shown and no code sent.
  server.on("GET", "/api/health", Route::json(503, {{"status", "down"}}));
  click("resetMain");
  ASSERT_TRUE(waitUntil([&] { return !opened->isBusy(); }));
  EXPECT_FALSE(opened->codeSent());
  EXPECT_FALSE(labelText("resetError").isEmpty());
}

TEST_F(ResetPasswordSheetTest, ClosingTheSheetBeforeTheConfirmationEndsLeavesTheUserSignedOut) {
  server.on("POST", "/api/auth/password/reset/confirm",
            Route::json(200, {{"token", "tok-late"}}, 300ms));
  ASSERT_NE(openSheet("ann"), nullptr);
  requestCode(nullptr);
  type("resetCode", "123456");
  type("resetNewPassword", "12345678");
  click("resetMain");
  ASSERT_TRUE(sheet()->isBusy());
  // Escape on the overlay host closes the sheet while the confirmation is still in flight.
  QTest::keyClick(&app->overlays(), Qt::Key_Escape);
  settle();
  EXPECT_EQ(app->overlays().count(), 0);
  QTest::qWait(500);
  EXPECT_FALSE(signedIn());
  EXPECT_FALSE(storage->read());
  auto* screen = findIn<LoginScreen>(app.get(), "loginScreen");
  ASSERT_NE(screen, nullptr);
  EXPECT_FALSE(screen->isBusy());
  // The login screen underneath is neither busy nor showing an error afterwards.
  EXPECT_FALSE(screen->error());
}

}  // namespace
}  // namespace kivo::signintest
