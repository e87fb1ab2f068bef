/*
 * Drives the family page as its owner against the dev backend's sample family. Each test opens the
 * page through the FamilyTest harness, finds controls by object name, clicks through confirm
 * dialogs and sheets, then checks both what the page shows and which backend routes were hit and
 * how often. Row controls are named after FamilyMemberKey, so sampleRows and removeButton rebuild
 * those names from the family the backend reports. Some tests delay routes with backend faults to
 * catch in-flight states such as spinners, and the backend keeps its state between steps of a
 * test, so member counts move as rows are removed or added.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>

#include <nlohmann/json.hpp>

#include "app/core/base/settings.h"
#include "app/core/frame/message_bar.h"
#include "app/core/frame/overlay_host.h"
#include "app/core/services/clipboard.h"
#include "app/core/widgets/app_text_field.h"
#include "app/core/widgets/cred_field.h"
#include "app/core/widgets/flat_button.h"
#include "app/features/family/credentials_sheet.h"
#include "app/features/family/family_downloads.h"
#include "app/features/family/family_widgets.h"
#include "tests/app/features/family/family_harness.h"

namespace kivo::familytest {
namespace {

// The sample family: the owner, the member "member" and the login slot "Бабушка".
struct SampleRows {
  FamilyMember member;
  FamilyMember slot;
};

// Picks rows by their flags rather than by position; the owner row matches neither test and is
// skipped. With several slots or members the last of each wins, and with none the field stays
// default-constructed.
SampleRows sampleRows(const FamilyInfo& family) {
  SampleRows rows;
  for (const auto& m : family.members) {
    if (m.isSlot) rows.slot = m;
    if (!m.isSlot && !m.isOwner) rows.member = m;
  }
  return rows;
}

// Remove buttons carry the member key, so a slot and a user share the prefix and differ only in
// the key part, e.g. memberRemove_slot_42 versus memberRemove_user_42.
QString removeButton(const FamilyMember& m) {
  return QStringLiteral("memberRemove_") + FamilyMemberKey::of(m).name();
}

TEST_F(FamilyTest, TheOwnerSeesEveryRowWithItsOwnControls) {
  open("owner", View::owner);
  // familyNow asks the backend through its own ApiService with the same tokens, so these rows are
  // the backend's current state, not what the page drew.
  const SampleRows rows = sampleRows(*familyNow());
  const QStringList texts = frame->texts();
  for (const char* text : {"Владелец (вы)", "@member", "Бабушка", "Вход по логину и паролю", "3/5",
                           "Свободно мест: 2", "KIVO-FAM1", "Добавить участника"}) {
    EXPECT_TRUE(texts.contains(text)) << text << " in " << texts.join('|').toStdString();
  }
  // members[0] is taken to be the owner: its row must have neither a remove button nor a key, and
  // the ordinary member gets no key either.
  const QString owner = FamilyMemberKey::of(familyNow()->members[0]).name();
  EXPECT_EQ(frame->find("memberRemove_" + owner), nullptr);
  EXPECT_EQ(frame->find("memberKey_" + owner), nullptr);
  EXPECT_EQ(frame->find("memberKey_" + FamilyMemberKey::of(rows.member).name()), nullptr);
  EXPECT_TRUE(shown(removeButton(rows.member)));
  EXPECT_TRUE(shown("memberKey_" + FamilyMemberKey::of(rows.slot).name()));
  EXPECT_TRUE(shown(removeButton(rows.slot)));
}

TEST_F(FamilyTest, ASlotIsRemovedByItsIdAndAMemberIsKickedByUserId) {
  open("owner", View::owner);
  const SampleRows rows = sampleRows(*familyNow());

  // The slot goes first: its request path carries the slot's own id, while the member's below
  // carries the user id, so the two counts show which route each row uses.
  frame->click(removeButton(rows.slot));
  EXPECT_TRUE(frame->texts().contains("Удалить Бабушка?"));
  frame->click("confirm");
  ASSERT_TRUE(waitFor([&] { return message() == "Участник удалён"; }));
  ASSERT_TRUE(waitFor([&] { return frame->find(removeButton(rows.slot)) == nullptr; }));
  // Exactly one request means the confirm sent a single deletion; *rows.slot.id relies on the
  // sample slot having an id.
  EXPECT_EQ(requestsTo("/api/family/members/" + std::to_string(*rows.slot.id)), 1);

  frame->click(removeButton(rows.member));
  EXPECT_TRUE(frame->texts().contains("Удалить member?"));
  frame->click("confirm");
  ASSERT_TRUE(waitFor([&] { return frame->find(removeButton(rows.member)) == nullptr; }));
  EXPECT_EQ(requestsTo("/api/family/kick/" + std::to_string(rows.member.userId)), 1);
  // Three of five before; with the slot and the member gone the count reads 1/5.
  EXPECT_TRUE(frame->texts().contains("1/5"));
}

TEST_F(FamilyTest, TwoRemovalsAtOnceKeepBothSpinnersAndNeitherRowCanBeRemovedTwice) {
  // Both removal routes are held for 1.5 s so that the two requests overlap and both rows can be
  // seen mid-removal.
  backend.setFault("/api/family/kick/{userId}", Fault::delayed(1500ms));
  backend.setFault("/api/family/members/{id}", Fault::delayed(1500ms));
  open("owner", View::owner);
  const SampleRows rows = sampleRows(*familyNow());
  const QString memberKey = FamilyMemberKey::of(rows.member).name();
  const QString slotKey = FamilyMemberKey::of(rows.slot).name();

  frame->click(removeButton(rows.member));
  frame->click("confirm");
  frame->click(removeButton(rows.slot));
  frame->click("confirm");
  // Lets the queued clicks and the page's rebuild settle before the visibility checks.
  frame->flush();
  EXPECT_TRUE(shown("memberRemoveSpinner_" + memberKey));
  EXPECT_TRUE(shown("memberRemoveSpinner_" + slotKey));
  // A spinning row hides its remove button, so it cannot be confirmed twice; the request counts
  // below check one request each.
  EXPECT_FALSE(shown(removeButton(rows.member)));
  EXPECT_FALSE(shown(removeButton(rows.slot)));

  // The end of the first keeps the second spinning, and the removed row spins until it goes.
  ASSERT_TRUE(waitFor([&] {
    // The default 8 s wait covers the 1.5 s delays on both routes.
    return frame->find("memberRow_" + memberKey) == nullptr &&
           frame->find("memberRow_" + slotKey) == nullptr;
  }));
  EXPECT_EQ(requestsTo("/api/family/kick/" + std::to_string(rows.member.userId)), 1);
  EXPECT_EQ(requestsTo("/api/family/members/" + std::to_string(*rows.slot.id)), 1);
  // Only the owner is left.
  EXPECT_EQ(familyNow()->memberCount, 1);
}

TEST_F(FamilyTest, AddingAsksForANameAndShowsTheNewSlotsCredentials) {
  open("owner", View::owner);
  frame->click("addMember");
  EXPECT_TRUE(frame->texts().contains("Кого добавляем?"));
  // A name of spaces only is refused before any request; the short wait gives a stray request time
  // to reach the backend.
  frame->typeInto("memberName", "   ");
  frame->click("add");
  QTest::qWait(100);
  EXPECT_EQ(requestsTo("/api/family/members"), 0);

  frame->click("addMember");
  // QTest types ASCII only.
  QLineEdit* name = frame->find<AppTextField>("memberName")->input();
  name->setFocus();
  // Set directly because typing through QTest is ASCII only; the surrounding spaces check that the
  // label is trimmed before it is sent.
  name->setText("  Мама ");
  frame->press(Qt::Key_Return);
  // Return submits the name; the sheet with the new slot's credentials appears only after the
  // backend answers.
  ASSERT_TRUE(waitFor([&] { return frame->find("credentialsSheet") != nullptr; }));
  const auto sent = backend.requestsTo("/api/family/members");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(sent[0].body)["label"], "Мама");
  EXPECT_TRUE(frame->texts().contains("Доступ для Мама"));
  EXPECT_TRUE(shown("credPassword"));
  EXPECT_TRUE(shown("resetPassword"));
  // The add button spins for as long as the sheet is open.
  EXPECT_TRUE(frame->find<FlatButton>("addMember")->isLoading());

  // Closing the sheet ends the spinner and the page fetches the family again, which now shows the
  // new slot as 4/5.
  frame->press(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return !frame->find<FlatButton>("addMember")->isLoading(); }));
  EXPECT_TRUE(waitFor([&] { return frame->texts().contains("4/5"); }));
}

TEST_F(FamilyTest, FocusComesBackToTheControlThatOpenedTheSheetOnceItsSpinnerEnds) {
  // Each control spins while its sheet is open and the page is built anew around it.
  struct Case {
    const char* how;
    std::function<QString()> control;
    std::function<void()> answer;  // between the key press and the sheet
    const char* fetched;           // what the page shows once the family was fetched again
  };
  // The cases run in order on the same page: the slot key needs no answer and the count stays 3/5,
  // then adding a member takes a typed name and raises it to 4/5.
  const Case cases[] = {
      {"the slot's key",
       [&] { return "memberKey_" + FamilyMemberKey::of(sampleRows(*familyNow()).slot).name(); },
       [] {}, "3/5"},
      {"\"Добавить участника\"", [] { return QStringLiteral("addMember"); },
       [&] {
         // An ASCII name, so setText is enough; Return submits it as the add dialog's button
         // would.
         frame->find<AppTextField>("memberName")->input()->setText("Mama");
         frame->press(Qt::Key_Return);
       },
       "4/5"},
  };
  open("owner", View::owner);
  // Only a visible focused widget counts, since a widget hidden by a rebuild may still hold the
  // focus.
  auto focusName = [&] {
    QWidget* focus = frame->window().focusWidget();
    return focus != nullptr && focus->isVisible() ? focus->objectName() : QString();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const QString name = c.control();
    // Tab focus reason gives the control keyboard focus as tabbing would, and Space then activates
    // it.
    frame->find(name)->setFocus(Qt::TabFocusReason);
    frame->press(Qt::Key_Space);
    c.answer();
    ASSERT_TRUE(waitFor([&] { return shown("credentialsSheet"); }));
    frame->press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return frame->overlays().count() == 0; }));
    // Right after the overlay closes, the control may still be spinning or being rebuilt; the
    // focus must not fall to the back button in the meantime.
    EXPECT_NE(focusName(), "back");
    // Back on the control once it shows again and the family was fetched anew.
    EXPECT_TRUE(waitFor([&] { return frame->texts().contains(c.fetched) && focusName() == name; }))
        << "the focus is on " << focusName().toStdString();
  }
}

TEST_F(FamilyTest, TheSlotSheetCopiesSecretsMarkedAndResetsThePassword) {
  open("owner", View::owner);
  const SampleRows rows = sampleRows(*familyNow());
  frame->click("memberKey_" + FamilyMemberKey::of(rows.slot).name());
  ASSERT_TRUE(waitFor([&] { return shown("credentialsSheet"); }));
  auto* sheet = frame->find<CredentialsSheet>("credentialsSheet");
  ASSERT_TRUE(sheet->password().has_value());
  const QString before = *sheet->password();

  // Each copy is checked on the clipboard and on the sheet's own message bar, and secrets must
  // leave the clipboard marked sensitive.
  frame->click("credPassword");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), before);
  EXPECT_EQ(sheet->messages().text(), "Пароль скопирован");
  EXPECT_TRUE(clipboardMarkedSensitive());
  frame->clickInView("copyAll");
  // The expected text is built by the same familyShareText from the current settings' download
  // links, the sheet's login and the password shown.
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            familyShareText(familyDownloads(Settings::current()), sheet->login(), before));
  EXPECT_TRUE(clipboardMarkedSensitive());
  EXPECT_EQ(sheet->messages().text(), "Всё для отправки скопирован");
  frame->clickInView("credLogin");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), sheet->login());

  // While the reset request is out the button shows a busy text; afterwards the password must be
  // new and be the one the password field now shows.
  frame->clickInView("resetPassword");
  EXPECT_TRUE(sheet->isResetting());
  EXPECT_TRUE(frame->buttonTexts().contains("Сброс…"));
  ASSERT_TRUE(waitFor([&] { return !sheet->isResetting(); }));
  ASSERT_TRUE(sheet->password().has_value());
  EXPECT_NE(*sheet->password(), before);
  EXPECT_EQ(frame->find<CredField>("credPassword")->value(), *sheet->password());
  EXPECT_EQ(requestsTo("/api/family/members/" + std::to_string(*rows.slot.id) + "/reset-password"),
            1);
}

TEST_F(FamilyTest, DownloadRowsOpenTheirLinksAndAFailureSaysSo) {
  open("owner", View::owner);
  const SampleRows rows = sampleRows(*familyNow());
  frame->click("memberKey_" + FamilyMemberKey::of(rows.slot).name());
  ASSERT_TRUE(waitFor([&] { return shown("credentialsSheet"); }));
  // download3 is the Windows installer and download2 the Android package, in the order
  // familyDownloads lists them.
  frame->click("download3");
  ASSERT_EQ(frame->urls().launched.size(), 1u);
  EXPECT_EQ(frame->urls().launched[0].url,
            "https://" + Settings::current().downloadHost + "/dl/kivo-setup.exe");
  frame->click("download2Copy");
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
            "https://" + Settings::current().downloadHost + "/dl/kivo.apk");
  EXPECT_EQ(frame->find<CredentialsSheet>("credentialsSheet")->messages().text(),
            "Ссылка скопирован");

  // A launcher that reports failure makes the next open end in an error message on the sheet.
  frame->urls().opens = [](const std::string&, engine::UrlLaunchMode) { return false; };
  frame->click("download0");
  EXPECT_EQ(frame->find<CredentialsSheet>("credentialsSheet")->messages().text(),
            "Не удалось открыть ссылку");
}

TEST_F(FamilyTest, DeletingTheFamilyAsksAndThenShowsTheJoinView) {
  open("owner", View::owner);
  // Clicked on the widget itself and flushed, so the confirm dialog is in place before its texts
  // are read.
  frame->find<FlatButton>("familyDelete")->click();
  frame->flush();
  EXPECT_TRUE(frame->texts().contains("Удалить семью?"));
  EXPECT_TRUE(frame->texts().contains("Все участники потеряют доступ. Это действие необратимо."));
  frame->click("confirm");
  ASSERT_TRUE(waitFor([&] { return screen->view() == View::join; }));
  EXPECT_EQ(message(), "Семья удалена");
  // The backend no longer has a family for the owner.
  EXPECT_EQ(familyNow(), std::nullopt);
}

TEST_F(FamilyTest, RenewingClosesThePageAndOpensThePlans) {
  signIn("owner");
  auto* root = new QWidget;
  frame->navigator().setRoot(root);
  // The page is pushed above a plain root so that its closing can be told apart from the stack
  // being left as it was.
  screen = new FamilyScreen(*ctx, openPlans);
  frame->navigator().push(screen);
  ASSERT_TRUE(waitFor([&] { return screen->view() == View::owner; }));
  // QPointer becomes null when the page is deleted, so closing can be detected without touching a
  // dangling screen pointer.
  QPointer<FamilyScreen> page(screen);
  frame->click("familyRenew");
  // The wait requires the page to be gone and the stack to hold a single screen, which must not be
  // the plain root.
  ASSERT_TRUE(waitFor([&] { return page.isNull() && frame->navigator().depth() == 1; }));
  EXPECT_NE(frame->navigator().top(), root);
}

}  // namespace
}  // namespace kivo::familytest
