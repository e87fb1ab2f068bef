// The referral page against the dev backend: figures and friends, the link and its share text,
// the e-mail invite with its sheet and refusals, and a friend's new password.

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app/core/base/settings.h"
#include "app/core/frame/dialogs.h"
#include "app/core/frame/message_bar.h"
#include "app/core/frame/overlay_host.h"
#include "app/core/services/clipboard.h"
#include "app/core/widgets/app_text_field.h"
#include "app/core/widgets/elided_label.h"
#include "app/features/referral/invite_screen.h"
#include "tests/support/harness/account_harness.h"
#include "tools/dev_backend/dev_backend.h"

namespace kivo {
namespace {

using accounttest::AccountFrame;
using devbackend::DevBackend;
using devbackend::Fault;

TEST(InviteTexts, EmailPattern) {
  struct Case {
    const char* text;
    bool accepted;
  };
  const Case cases[] = {
      {"friend@example.com", true},    {"a@b.c", true},
      {"first.last@mail.co.uk", true}, {"friend@example", false},
      {"fri end@example.com", false},  {"@example.com", false},
      {"friend@@example.com", false},  {"a@b@c.d", false},
      {"friend@example.", false},      {"", false},
      {"friend@exa\nmple.com", false},
      {"friend\u00a0@example.com", false},  {"friend@example.com\u2003x", false},
      {"друг@пример.рф", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isInviteEmail(QString::fromUtf8(c.text)), c.accepted) << c.text;
  }
}

TEST(InviteTexts, ShareTexts) {
  ReferralOverview overview;
  overview.bonusDays = 7;
  overview.link = "https://kivo.example/r/ABC";
  overview.referralCode = "ABC123";
  EXPECT_EQ(referralShareText(overview),
            QStringLiteral("Пользуюсь Kivo — быстрый и приватный VPN. Заходи по моей ссылке и "
                           "введи промокод при оплате — мы оба получим 7 дней в подарок 🎁\n\n"
                           "https://kivo.example/r/ABC\n\nПромокод: ABC123"));

  Settings settings;
  settings.downloadHost = "dl.kivo.example";
  settings.testFlightAppUrl = "https://apps.example/testflight";
  settings.testFlightInviteUrl = "https://testflight.example/join/KIVO";
  InviteCredentials credentials;
  credentials.login = "friend@mail.test";
  credentials.password = "12345678";
  credentials.bonusDays = 7;
  EXPECT_EQ(
      inviteAccessText(credentials, settings),
      QStringLiteral("Приложение Kivo — установи и войди (Telegram не нужен).\n\n"
                     "Где скачать:\n"
                     "iPhone / iPad / Mac:\n"
                     "  1. Установите TestFlight из App Store: https://apps.example/testflight\n"
                     "  2. Откройте Kivo в TestFlight и нажмите «Установить»: "
                     "https://testflight.example/join/KIVO\n"
                     "Android:\n"
                     "  Скачайте и установите: https://dl.kivo.example/dl/kivo.apk\n"
                     "Windows:\n"
                     "  Скачайте и запустите: https://dl.kivo.example/dl/kivo-setup.exe\n\n"
                     "Вход в приложение:\nЛогин: friend@mail.test\nПароль: 12345678\n\n"
                     "Оформи подписку на месяц — 7 дней получишь в подарок."));
}

// Each test gets its own DevBackend and a new frame. open() signs in one of the backend's accounts
// and makes the invite screen the navigator's root. Every test therefore starts from a loaded page
// and an empty request log for that account.
class InviteScreenTest : public ::testing::Test {
 protected:
  // The default "active" account is the one the later tests expect to have three invited friends.
  // An ASSERT inside this helper only returns from the helper, so callers that need to stop must
  // check for a fatal failure themselves.
  void open(const std::string& login = "active") {
    // The frame talks to this backend's base URL with the session signIn returns, so every request
    // the screen makes is logged under that account.
    frame = std::make_unique<AccountFrame>(backend.baseUrl(), backend.signIn(login));
    // The raw pointer is kept only to ask inviting(); the screen itself is handed to the navigator
    // as its root.
    screen = new InviteScreen(*frame->ctx);
    frame->frame->navigator().setRoot(screen);
    // rewardHeader appears only after the first load of the referral data has been rendered, so
    // tests start past the loading state.
    ASSERT_TRUE(frame->waitFor([&] { return frame->shown("rewardHeader"); }));
  }
  // Opens the e-mail dialog and presses "Создать" with `text` typed in.
  void submit(const QString& text) {
    // The helper does not wait for the backend's reply; flush only runs pending events. Callers
    // wait for the sheet or a message themselves.
    ASSERT_TRUE(frame->frame->click("createInvite"));
    ASSERT_TRUE(frame->waitFor([&] { return frame->shown("inviteEmailField"); }));
    frame->frame->find<AppTextField>("inviteEmailField")->setText(text);
    ASSERT_TRUE(frame->frame->click("create"));
    frame->frame->flush();
  }
  // Counts every request logged at the invite route, answered or not. Zero therefore proves that
  // nothing left the client.
  int invites() const {
    return static_cast<int>(backend.requestsTo("/api/referral/invite").size());
  }

  DevBackend backend;
  std::unique_ptr<AccountFrame> frame;
  InviteScreen* screen = nullptr;
};

// The "active" account comes back with three friends, and their pills are in list order:
// subscribed, trial, waiting. statDays is only checked for its leading "+", so its number can
// change without breaking the test.
TEST_F(InviteScreenTest, ShowsFiguresFriendsAndStates) {
  open();
  EXPECT_EQ(frame->text("statInvited"), QStringLiteral("3"));
  EXPECT_EQ(frame->text("statDays").left(1), QStringLiteral("+"));
  const auto labels = frame->frame->window().findChildren<ElidedLabel*>("friendLabel");
  const auto pills = frame->frame->window().findChildren<QLabel*>("friendStatus");
  ASSERT_EQ(labels.size(), 3);
  ASSERT_EQ(pills.size(), 3);
  EXPECT_EQ(labels[0]->text(), QStringLiteral("Ольга"));
  EXPECT_EQ(pills[0]->text(), QStringLiteral("Оформил"));
  EXPECT_EQ(pills[1]->text(), QStringLiteral("Пробный период"));
  EXPECT_EQ(pills[2]->text(), QStringLiteral("Ожидает"));
  // Friends with an account of their own have no password to reset.
  EXPECT_EQ(frame->frame->find("resetPassword"), nullptr);
}

TEST_F(InviteScreenTest, ARefreshKeepsTheReadersPlace) {
  open();
  // The window is made small enough that the content overflows and the bar's range passes 100.
  // Otherwise setValue(100) would be clamped and the check would prove nothing.
  frame->frame->window().resize(420, 360);
  frame->frame->flush();
  auto* scroll = frame->frame->find<QScrollArea>("inviteContent");
  ASSERT_NE(scroll, nullptr);
  QScrollBar* bar = scroll->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 100);
  bar->setValue(100);
  // The count is taken before F5 so that the wait below can tell the refresh's request from the
  // first load.
  const size_t before = backend.requestsTo("/api/referral/me").size();
  // A 300 ms delay keeps the reload in flight across the first position check. The position is
  // then checked both while the reply is pending and after it lands.
  backend.setFault("/api/referral/me", Fault::delayed(std::chrono::milliseconds(300)));
  frame->frame->press(Qt::Key_F5);
  frame->frame->flush();
  EXPECT_EQ(bar->value(), 100);
  ASSERT_TRUE(frame->waitFor(
      [&] { return backend.requestsTo("/api/referral/me").size() > before; }));
  // 400 ms outlasts the 300 ms delay, so the reply has been applied before the second check.
  QTest::qWait(400);
  frame->frame->flush();
  // The same pointer shows that the scroll area was kept rather than rebuilt under the same name,
  // which would also have reset its bar.
  ASSERT_EQ(frame->frame->find<QScrollArea>("inviteContent"), scroll);
  EXPECT_EQ(bar->value(), 100);
}

TEST_F(InviteScreenTest, AccountWithoutFriendsHasNoList) {
  // The "trial" account has no friends: the list widget is not created at all, but the footnote
  // still shows.
  open("trial");
  EXPECT_EQ(frame->frame->find("invitedList"), nullptr);
  EXPECT_TRUE(frame->shown("footnote"));
}

TEST_F(InviteScreenTest, LinkCopiesAndShareHandsOnTheText) {
  open();
  const QString link = frame->frame->find<ElidedLabel>("referralLink")->text();
  ASSERT_FALSE(link.isEmpty());
  // The click must put on the clipboard exactly the text the label shows, then confirm with a
  // message.
  ASSERT_TRUE(frame->frame->click("linkBox"));
  EXPECT_EQ(AccountFrame::clipboard(), link);
  EXPECT_EQ(frame->message(), QStringLiteral("Ссылка скопирована"));

  ASSERT_TRUE(frame->frame->click("shareLink"));
  // The sharer records each hand-off as a pair whose first element is the text; one click must
  // give exactly one entry.
  const auto& shared = frame->frame->engine().sharer->shared;
  ASSERT_EQ(shared.size(), 1u);
  const QString text = QString::fromStdString(shared[0].first);
  EXPECT_TRUE(text.contains(link));
  // section(u'\n', -1) takes the last line. It must be the promo-code line, matching the layout
  // checked in ShareTexts.
  EXPECT_TRUE(text.section(u'\n', -1).startsWith(QStringLiteral("Промокод: "))) << shared[0].first;
  EXPECT_EQ(frame->message(),
            QStringLiteral("Приглашение скопировано — вставьте его в сообщение другу"));
}

TEST_F(InviteScreenTest, BadAddressNeverReachesTheBackendAndCancelSendsNothing) {
  open();
  // "friend@example" has no point after the at-sign. The dialog stays open with its inline error,
  // and nothing is sent.
  submit(QStringLiteral("friend@example"));
  EXPECT_TRUE(frame->shown("newInviteDialog"));
  EXPECT_EQ(frame->text("inviteEmailError"), QStringLiteral("Введите корректный email"));
  ASSERT_TRUE(frame->frame->click("cancel"));
  frame->frame->flush();
  EXPECT_FALSE(frame->shown("newInviteDialog"));
  EXPECT_EQ(invites(), 0);
  // Cancelling must leave no busy state behind: inviting() is false and the button shows its idle
  // label again.
  EXPECT_FALSE(screen->inviting());
  EXPECT_EQ(frame->buttonText("createInvite"), QStringLiteral("Создать доступ для друга"));
}

TEST_F(InviteScreenTest, InviteOpensTheSheetAndTheFriendGetsANewPassword) {
  open();
  // The blanks around the address are trimmed before sending. The body is searched for the address
  // inside quotes, so a value that kept a blank would not match.
  submit(QStringLiteral("  new.friend@kivo.test "));
  ASSERT_TRUE(frame->waitFor([&] { return frame->shown("inviteCredentialsSheet"); }));
  const auto sent = backend.requestsTo("/api/referral/invite");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].body.find("\"new.friend@kivo.test\""), std::string::npos) << sent[0].body;
  EXPECT_EQ(frame->text("sheetTitle"), QStringLiteral("Доступ отправлен на new.friend@kivo.test"));
  // The page below stays busy while the sheet is open.
  EXPECT_EQ(frame->buttonText("createInvite"), QStringLiteral("Создаём…"));

  // Both the single-password copy and the copy of the whole block must mark the clipboard as
  // sensitive.
  ASSERT_TRUE(frame->frame->click("credPassword"));
  EXPECT_TRUE(clipboardMarkedSensitive());
  ASSERT_TRUE(frame->frame->click("copyAll"));
  EXPECT_TRUE(AccountFrame::clipboard().contains(QStringLiteral("Логин: new.friend@kivo.test")));
  EXPECT_TRUE(clipboardMarkedSensitive());

  // Only closing the sheet ends the busy state. The list then reloads and shows the new e-mail
  // friend, the only kind of row that gets a resetPassword key.
  frame->frame->press(Qt::Key_Escape);
  ASSERT_TRUE(frame->waitFor(
      [&] { return !screen->inviting() && frame->frame->find("resetPassword") != nullptr; }));
  EXPECT_EQ(frame->buttonText("createInvite"), QStringLiteral("Создать доступ для друга"));

  // The e-mail friend can get a new password.
  ASSERT_TRUE(frame->tap("resetPassword"));
  ASSERT_TRUE(frame->waitFor([&] { return frame->shown("resetDialog"); }));
  ASSERT_TRUE(frame->frame->click("reset"));
  ASSERT_TRUE(frame->waitFor([&] { return frame->shown("newPasswordDialog"); }));
  const QString password = frame->text("newPassword");
  // The reset yields an 8-character password. Copying it puts exactly that text on the clipboard,
  // again marked sensitive.
  EXPECT_EQ(password.size(), 8);
  ASSERT_TRUE(frame->frame->click("copy"));
  frame->frame->flush();
  EXPECT_EQ(AccountFrame::clipboard(), password);
  EXPECT_TRUE(clipboardMarkedSensitive());
}

TEST_F(InviteScreenTest, FocusComesBackToTheInviteButtonOnceItsWorkEnds) {
  open();
  test::ScreenHarness& h = *frame->frame;
  // Returns an empty name when nothing has focus or the focused widget is hidden, so focus
  // stranded on a closed dialog reads as empty.
  auto focusName = [&] {
    QWidget* focus = h.window().focusWidget();
    return focus != nullptr && focus->isVisible() ? focus->objectName() : QString();
  };
  // A keyboard-only path: Space on the focused button opens the dialog, and Return in the field
  // submits it.
  h.find("createInvite")->setFocus(Qt::TabFocusReason);
  h.press(Qt::Key_Space);
  ASSERT_TRUE(frame->waitFor([&] { return frame->shown("inviteEmailField"); }));
  h.find<AppTextField>("inviteEmailField")->setText("keys.friend@kivo.test");
  h.press(Qt::Key_Return);
  ASSERT_TRUE(frame->waitFor([&] { return frame->shown("inviteCredentialsSheet"); }));
  h.press(Qt::Key_Escape);
  ASSERT_TRUE(frame->waitFor([&] { return h.overlays().count() == 0; }));
  // The button is still busy: a control of the page near it holds the focus meanwhile.
  EXPECT_NE(focusName(), "back");
  EXPECT_NE(focusName(), "");
  EXPECT_TRUE(frame->waitFor([&] { return !screen->inviting() && focusName() == "createInvite"; }))
      << "the focus is on " << focusName().toStdString();
}

// After the invite there are at least four friends (the three from the backend plus the new one),
// and exactly one row carries the reset key.
TEST_F(InviteScreenTest, AStatePillKeepsItsHeightBesideTheResetKey) {
  open();
  submit(QStringLiteral("pill.friend@kivo.test"));
  ASSERT_TRUE(frame->waitFor([&] { return frame->shown("inviteCredentialsSheet"); }));
  frame->frame->press(Qt::Key_Escape);
  ASSERT_TRUE(frame->waitFor([&] { return frame->frame->find("resetPassword") != nullptr; }));
  frame->frame->flush();
  // Every pill as tall as its text and padding, centred in its row; the row with the key is
  // taller than the pill.
  int withKey = 0;
  const auto pills = frame->frame->window().findChildren<QLabel*>("friendStatus");
  ASSERT_GE(pills.size(), 4);
  for (QLabel* pill : pills) {
    QWidget* row = pill->parentWidget();
    // A pill at its sizeHint height has not been stretched by the taller row around it.
    EXPECT_EQ(pill->height(), pill->sizeHint().height()) << pill->text().toStdString();
    EXPECT_NEAR(pill->geometry().center().y(), row->rect().center().y(), 1)
        << pill->text().toStdString();
    if (row->findChild<QWidget*>("resetPassword") != nullptr) {
      ++withKey;
      EXPECT_LT(pill->height() + 12, row->height());
    }
  }
  EXPECT_EQ(withKey, 1);
}

TEST_F(InviteScreenTest, TheSheetsConfirmationsShowOnTheSheetItself) {
  open();
  submit(QStringLiteral("new.friend@kivo.test"));
  ASSERT_TRUE(frame->waitFor([&] { return frame->shown("inviteCredentialsSheet"); }));
  auto* sheet = frame->frame->find<BottomSheet>("inviteCredentialsSheet");
  ASSERT_NE(sheet, nullptr);
  frame->frame->flush();
  const struct {
    const char* button;
    QString text;
  } cases[] = {
      {"credLogin", QStringLiteral("Логин скопирован")},
      {"credPassword", QStringLiteral("Пароль скопирован")},
      {"copyAll", QStringLiteral("Скопировано")},
      {"shareAccess", QStringLiteral("Данные для входа скопированы — отправьте их другу")},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(frame->tap(c.button)) << c.button;
    // An empty name with FindDirectChildrenOnly picks the bar that belongs to the sheet itself,
    // not one nested deeper inside it.
    auto* bar = sheet->findChild<MessageBar*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(bar, nullptr) << "the sheet has a bar of its own";
    EXPECT_EQ(bar->text(), c.text);
    ASSERT_TRUE(bar->isVisible()) << c.button;
    // Nothing covers it: the window's topmost widget at its centre is the bar (or its text).
    QWidget* window = sheet->window();
    // childAt at the bar's centre, in window coordinates, returns the topmost widget there.
    // Getting the bar or one of its children shows that nothing is drawn over it.
    const QPoint centre = bar->mapTo(window, bar->rect().center());
    QWidget* top = window->childAt(centre);
    EXPECT_TRUE(top == bar || bar->isAncestorOf(top)) << c.button;
    // The bar's rectangle, mapped into the sheet's parent coordinates, must lie inside the sheet's
    // geometry, so no part of it spills past the sheet.
    EXPECT_TRUE(sheet->geometry().contains(QRect(bar->mapTo(sheet->parentWidget(), QPoint()),
                                                 bar->size())));
    EXPECT_TRUE(frame->message().isEmpty()) << "nothing goes to the page under the sheet";
    // It stands above the sheet's buttons: they stay free to press for its 4 s.
    for (const char* name : {"shareAccess", "copyAll"}) {
      auto* button = sheet->findChild<QWidget*>(name);
      ASSERT_NE(button, nullptr) << name;
      const int buttonTop = button->mapTo(sheet, QPoint(0, 0)).y();
      // The bar's bottom edge, in sheet coordinates, must be at or above the top of each button.
      EXPECT_LE(bar->mapTo(sheet, QPoint(0, bar->height())).y(), buttonTop)
          << c.button << " over " << name;
    }
  }

  // The sheet's own measures: handle 40 x 4 at 16 from the top, 20 at the sides, 16 below the
  // handle.
  auto* handle = sheet->findChild<QWidget*>("sheetHandle");
  ASSERT_NE(handle, nullptr);
  const QRect handleArea(handle->mapTo(sheet, QPoint()), handle->size());
  EXPECT_EQ(handleArea.size(), QSize(40, 4));
  EXPECT_EQ(handleArea.top(), 16);
  auto* title = frame->frame->find<QLabel>("sheetTitle");
  ASSERT_NE(title, nullptr);
  const QRect titleArea(title->mapTo(sheet, QPoint()), title->size());
  EXPECT_EQ(titleArea.left(), 20);
  // QRect::right() is left + width - 1, so width - 1 - right is the right margin. For example,
  // width 400 and right 379 give 20.
  EXPECT_EQ(sheet->width() - 1 - titleArea.right(), 20);
  // bottom() is likewise top + height - 1. A handle at top 16 with height 4 has bottom 19, so a
  // title at top 36 gives 36 - 19 - 1 = 16.
  EXPECT_EQ(titleArea.top() - handleArea.bottom() - 1, 16);
}

TEST_F(InviteScreenTest, RefusalsAndFailuresClearTheBusyState) {
  struct Case {
    const char* what;
    QString address;
    std::optional<Fault> fault;
    QString message;
  };
  const Case cases[] = {
      {"taken address", QStringLiteral("friend@kivo.test"), std::nullopt,
       QStringLiteral("Этот email уже зарегистрирован")},
      {"too many", QStringLiteral("one@kivo.test"), Fault::error(429, "Слишком много приглашений"),
       QStringLiteral("Слишком много приглашений")},
      {"transport failure", QStringLiteral("two@kivo.test"), Fault::dropped(),
       QStringLiteral("Не удалось создать приглашение")},
  };
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The log is cleared at the start of every case, so after the loop it holds only the last
    // case's lines, those of the transport failure.
    LogStore::i().clear();
    if (c.fault) backend.setFault("/api/referral/invite", *c.fault);
    submit(c.address);
    ASSERT_TRUE(frame->waitFor([&] { return frame->message() == c.message; }))
        << frame->message().toStdString();
    EXPECT_FALSE(frame->shown("inviteCredentialsSheet"));
    // Every refusal and failure must end the busy state, and no credentials sheet may open.
    EXPECT_TRUE(frame->waitFor([&] { return !screen->inviting(); }));
    EXPECT_EQ(frame->buttonText("createInvite"), QStringLiteral("Создать доступ для друга"));
    backend.clearFaults();
  }
  // The transport failure also reached the log.
  bool logged = false;
  for (const std::string& line : LogStore::i().lines()) {
    logged = logged || line.find("referral: invite failed") != std::string::npos;
  }
  EXPECT_TRUE(logged);
}

TEST_F(InviteScreenTest, ARefusedPasswordResetSaysWhyAndShowsNoPassword) {
  open();
  submit(QStringLiteral("new.friend@kivo.test"));
  ASSERT_TRUE(frame->waitFor([&] { return frame->shown("inviteCredentialsSheet"); }));
  frame->frame->press(Qt::Key_Escape);
  ASSERT_TRUE(frame->waitFor(
      [&] { return !screen->inviting() && frame->frame->find("resetPassword") != nullptr; }));

  const struct {
    const char* what;
    Fault fault;
    QString message;
  } cases[] = {
      {"refused", Fault::error(403, "Сброс пароля сейчас недоступен"),
       QStringLiteral("Сброс пароля сейчас недоступен")},
      {"transport failure", Fault::dropped(), QStringLiteral("Не удалось сбросить пароль")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The fault is set on the route's pattern, not on a concrete user id.
    backend.setFault("/api/referral/invited/{userId}/reset-password", c.fault);
    ASSERT_TRUE(frame->tap("resetPassword"));
    ASSERT_TRUE(frame->waitFor([&] { return frame->shown("resetDialog"); }));
    ASSERT_TRUE(frame->frame->click("reset"));
    ASSERT_TRUE(frame->waitFor([&] { return frame->message() == c.message; }))
        << frame->message().toStdString();
    // After a refusal both the confirmation dialog and the new-password dialog are closed; only
    // the message remains.
    EXPECT_FALSE(frame->shown("newPasswordDialog"));
    EXPECT_FALSE(frame->shown("resetDialog"));
    backend.clearFaults();
  }
}

TEST_F(InviteScreenTest, FailedLoadOffersRetryWithoutTheReason) {
  // The fault is set before the screen exists, so the very first load fails. The backend's reason
  // must then appear nowhere on the page.
  backend.setFault("/api/referral/me", Fault::error(500, "внутренняя ошибка"));
  frame = std::make_unique<AccountFrame>(backend.baseUrl(), backend.signIn("active"));
  screen = new InviteScreen(*frame->ctx);
  frame->frame->navigator().setRoot(screen);
  ASSERT_TRUE(frame->advanceUntil([&] { return frame->shown("inviteError"); }));
  EXPECT_FALSE(frame->frame->texts().contains(QStringLiteral("внутренняя ошибка")));
  // Faults are cleared before the retry, so the retry's load succeeds and the page's content
  // appears.
  backend.clearFaults();
  ASSERT_TRUE(frame->frame->click("retry"));
  EXPECT_TRUE(frame->waitFor([&] { return frame->shown("rewardHeader"); }));
}

}  // namespace
}  // namespace kivo
