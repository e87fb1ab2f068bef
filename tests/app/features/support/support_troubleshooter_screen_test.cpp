// The troubleshooter: the escalation road (checklist, clipboard, messenger), a dismissed
// checklist, and the payment card following the subscription.

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QUrl>

#include <httplib.h>

#include "app/core/providers/providers.h"
#include "app/features/support/support_contact.h"
#include "app/features/support/support_troubleshooter_screen.h"
#include "tests/app/features/support/chat_fixture.h"
#include "tests/support/screen/focus_probe.h"

namespace kivo::supporttest {
namespace {

// Fixture that opens the troubleshooter over the support fixture's signed-in session; each test
// reaches the screen through the guarded helper pointer.
class Troubleshooter : public SupportFixture {
 protected:
  // Signs in as the given login, builds the screen from the harness context and pushes it on the
  // navigator. The flush lets the push lay out before any click looks for a widget by name. The
  // default "active" login gives the tests a live subscription.
  SupportTroubleshooterScreen& openHelper(const std::string& login = "active") {
    open(login);
    AppContext ctx = h->context();
    helper = new SupportTroubleshooterScreen(ctx);
    h->navigator().push(helper);
    h->flush();
    return *helper;
  }
  // A QPointer, so it becomes null instead of dangling if the navigator destroys the screen.
  QPointer<SupportTroubleshooterScreen> helper;
};

TEST_F(Troubleshooter, EscalationCopiesTheMessageAndOpensTheMessenger) {
  openHelper();
  // Forces the messenger check to answer true so escalation takes the messenger road; it is reset
  // to empty at the end so later tests do not inherit it.
  setTelegramHandlerCheck([] { return true; });
  ASSERT_TRUE(h->click("category_connection"));
  EXPECT_TRUE(h->texts().contains("Не помогло? Напишите в поддержку — ответит человек"));
  // The composed message includes the subscription, so escalating before the provider has a value
  // would not produce the text this test expects.
  ASSERT_TRUE(waitUntil([&] { return h->container().read(subscriptionProvider).hasValue(); }));
  // Seeds the clipboard so the later equality shows the old text was replaced.
  QGuiApplication::clipboard()->setText("старое");
  ASSERT_TRUE(h->click("escalate"));
  ASSERT_NE(h->find("checklistSheet"), nullptr);
  ASSERT_TRUE(h->click("device_Android"));
  ASSERT_TRUE(h->click("restarted_Нет"));
  ASSERT_TRUE(h->click("restarted_Да"));  // the last choice counts
  // The spaces around the comment are deliberate; the expected message below carries the trimmed
  // text.
  h->find<QPlainTextEdit>("comment")->setPlainText("  сайты не открываются  ");
  ASSERT_TRUE(h->click("submitChecklist"));
  h->flush();

  const Subscription subscription = h->container().read(subscriptionProvider).value();
  // Builds the expected text with the same function and the answers given: device Android,
  // restarted true (the last click wins), the trimmed comment, the subscription as it is now, and
  // the steps the connection category lists.
  const QString expected = composeSupportMessage(
      SupportProblem::connection,
      {QStringLiteral("Android"), true, QStringLiteral("сайты не открываются")}, subscription,
      QStringLiteral("смена сервера подключения, переподключение, перезапуск приложения"));
  EXPECT_TRUE(expected.contains("Перезапускал приложение: да\nПодписка: активна"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
  ASSERT_EQ(h->urls().launched.size(), 1u);
  const QString link = QString::fromStdString(h->urls().launched[0].url);
  // The link must be the messenger's resolve scheme for the current support user followed by the
  // percent-encoded message, and decoding the remainder must give back exactly the clipboard text.
  const QString prefix = "tg://resolve?domain=" + SupportContact::current().telegramUser + "&text=";
  ASSERT_TRUE(link.startsWith(prefix)) << link;
  EXPECT_EQ(QUrl::fromPercentEncoding(link.mid(prefix.size()).toLatin1()), expected);
  EXPECT_TRUE(messageBarShows("Сообщение готово — осталось отправить его в Telegram"));
  setTelegramHandlerCheck({});
}

TEST_F(Troubleshooter, ADismissedChecklistCopiesAndOpensNothing) {
  openHelper();
  ASSERT_TRUE(h->click("category_other"));
  QGuiApplication::clipboard()->setText("старое");
  ASSERT_TRUE(h->click("escalate"));
  ASSERT_NE(h->overlays().top(), nullptr);
  // Escape closes the top overlay; the checks after it show that neither the clipboard nor the URL
  // launcher was touched.
  h->press(Qt::Key_Escape);
  h->flush();
  EXPECT_EQ(h->overlays().count(), 0);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "старое");
  EXPECT_TRUE(h->urls().launched.empty());
  // A second escalation opens a fresh, empty sheet.
  ASSERT_TRUE(h->click("escalate"));
  EXPECT_FALSE(h->find<QAbstractButton>("device_iPhone")->isChecked());
}

TEST_F(Troubleshooter, TheChecklistTakesTheHeightItNeedsAndScrollsOnlyInAShortWindow) {
  openHelper();
  ASSERT_TRUE(h->click("category_connection"));
  ASSERT_TRUE(h->click("escalate"));
  h->flush();
  auto* sheet = h->find("checklistSheet");
  ASSERT_NE(sheet, nullptr);
  auto* scroll = sheet->findChild<QScrollArea*>("sheetScroll");
  ASSERT_NE(scroll, nullptr);
  // The note is found by its text because it is looked up without an object name; it is the line
  // that must end inside the window.
  QWidget* note = nullptr;
  for (auto* label : sheet->findChildren<QLabel*>()) {
    if (label->text() == "Эти данные подставятся в сообщение автоматически") note = label;
  }
  ASSERT_NE(note, nullptr);
  const int windowHeight = h->window().height();
  // The whole checklist shows, its last line inside the window, with nothing to scroll.
  EXPECT_EQ(sheet->height(), sheet->heightForWidth(sheet->width()));
  EXPECT_LT(sheet->height(), windowHeight);
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
  EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
  // Maps the note's bottom edge into window coordinates; a value at or below the window height
  // means the line is fully visible.
  EXPECT_LE(note->mapTo(&h->window(), QPoint(0, note->height())).y(), windowHeight);
  // Submitting closes the sheet, so the escalation below builds a new one at the new window size.
  EXPECT_TRUE(h->click("submitChecklist"));
  h->flush();

  // A window too short for it: the sheet takes all of it and its content scrolls.
  h->window().setFixedSize(h->window().width(), 360);
  h->flush();
  ASSERT_TRUE(h->clickInView("escalate"));
  h->flush();
  sheet = h->find("checklistSheet");
  ASSERT_NE(sheet, nullptr);
  scroll = sheet->findChild<QScrollArea*>("sheetScroll");
  // The sheet is capped at the window's height, and the content that does not fit becomes scroll
  // range, so the maximum is positive.
  EXPECT_EQ(sheet->height(), 360);
  EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
  h->press(Qt::Key_Escape);
  h->flush();
}

TEST_F(Troubleshooter, ThePaymentCardFollowsTheSubscription) {
  // The "expired" login makes the payment card start in its inactive state.
  openHelper("expired");
  ASSERT_TRUE(h->click("category_payment"));
  ASSERT_TRUE(waitUntil([&] { return h->container().read(subscriptionProvider).hasValue(); }));
  h->flush();
  EXPECT_TRUE(h->find("statusInactive") && h->find("statusInactive")->isVisible());
  EXPECT_TRUE(h->texts().contains("Сейчас подписка не активна."));
  EXPECT_TRUE(h->texts().contains("Платёж прошёл, а подписки нет? Напишите в поддержку"));

  // The payment goes through meanwhile (here: the free day taken on another device).
  httplib::Client other("127.0.0.1", backend.backend->port());
  auto paid = other.Post("/api/subscription/trial",
                         {{"Authorization", "Bearer " + backend.backend->signIn("expired")}}, "",
                         "application/json");
  ASSERT_TRUE(paid && paid->status == 200);
  ASSERT_TRUE(h->click("refreshStatus"));
  // The active status widget appears only once the refreshed value arrives, hence the wait.
  ASSERT_TRUE(waitUntil([&] { return h->find("statusActive") != nullptr; }));
  h->flush();
  const Subscription now = h->container().read(subscriptionProvider).value();
  ASSERT_TRUE(now.expire);
  EXPECT_TRUE(h->texts().contains("Подписка активна до " + _fmtDate(*now.expire) + "."));
  // Once the subscription is active, the refresh button is either gone or hidden; both pass.
  EXPECT_FALSE(h->find("refreshStatus") && h->find("refreshStatus")->isVisible());

  ASSERT_TRUE(h->click("otherProblem"));
  // Leaving the card clears the chosen problem and shows the category list again.
  EXPECT_FALSE(helper->problem());
  EXPECT_TRUE(h->find("category_payment")->isVisible());
}

// The chips are reached by Tab: each shows the ring then, and Enter picks one as Space does.
TEST_F(Troubleshooter, TheChipsShowTheRingAfterTabAndEnterPicksOne) {
  openHelper();
  ASSERT_TRUE(h->click("category_connection"));
  QWidget* other = h->find("otherProblem");
  ASSERT_NE(other, nullptr);
  // An empty string from ringFault means the focus-ring check found nothing wrong; the name is
  // streamed so a failure identifies the widget.
  EXPECT_EQ(test::FocusProbe::ringFault(other, &h->window()), "") << "otherProblem";
  ASSERT_TRUE(h->click("escalate"));
  h->flush();
  // Two chips from different groups: one device and one restart answer.
  for (const char* name : {"device_iPhone", "restarted_Нет"}) {
    auto* chip = h->find<QAbstractButton>(QString::fromUtf8(name));
    ASSERT_NE(chip, nullptr) << name;
    EXPECT_EQ(test::FocusProbe::ringFault(chip, &h->window()), "") << name;
    // The Tab reason matches keyboard navigation, which is the case that should show the ring.
    chip->setFocus(Qt::TabFocusReason);
    // Return, not Space, must check the chip.
    QTest::keyClick(chip, Qt::Key_Return);
    h->flush();
    EXPECT_TRUE(chip->isChecked()) << name;
  }
  h->press(Qt::Key_Escape);
  h->flush();
}

}  // namespace
}  // namespace kivo::supporttest
