/*
 * Covers the family page for a member and for accounts without a family, along with its error
 * paths: joining by invite code, leaving, and how the page moves between the join, member, owner
 * and error views as the account and the family load, fail or reload. Each test signs in as a
 * sample account of the dev backend through FamilyTest and uses setFault to delay or fail a route
 * so that the in-between state can be checked; clearing or replacing the fault before a retry lets
 * the next request go through.
 */
#include <QLabel>
#include <QLineEdit>

#include <nlohmann/json.hpp>

#include "app/core/widgets/app_text_field.h"
#include "app/core/frame/overlay_host.h"
#include "app/core/widgets/flat_button.h"
#include "app/features/family/family_widgets.h"
#include "tests/app/features/family/family_harness.h"

namespace kivo::familytest {
namespace {

TEST_F(FamilyTest, JoinSendsTheCodeTrimmedAndUpperCasedAndNeverABlankOne) {
  open("active", View::join);
  // A blank code is refused on the spot with a message, and after a flush no join request has
  // reached the backend.
  frame->typeInto("familyCode", "   ");
  frame->click("familyJoin");
  EXPECT_EQ(message(), "Введите код приглашения");
  frame->flush();
  EXPECT_EQ(requestsTo("/api/family/join"), 0);

  frame->typeInto("familyCode", "  kivo-fam1 ");
  frame->click("familyJoin");
  // The field is disabled while the join request is out.
  EXPECT_TRUE(frame->find<AppTextField>("familyCode")->input()->isEnabled() == false);
  ASSERT_TRUE(waitFor([&] { return screen->view() == View::member; }));
  const auto sent = backend.requestsTo("/api/family/join");
  ASSERT_EQ(sent.size(), 1u);
  // The code is sent trimmed and upper-cased, although it was typed in lower case with spaces.
  EXPECT_EQ(nlohmann::json::parse(sent[0].body)["invite_code"], "KIVO-FAM1");
  EXPECT_EQ(message(), "Вы присоединились к семье");
  const QString facts = frame->find<QLabel>("memberFacts")->text();
  // Only the start is checked because the end date follows the backend's data.
  EXPECT_TRUE(facts.startsWith("Участников: 4 из 5\nДействует до ")) << facts;
}

TEST_F(FamilyTest, AFailedJoinShowsTheBackendTextAndKeepsTheJoinView) {
  open("active", View::join);
  // The backend refuses this code for lack of free places; Return submits it as the join button
  // does.
  frame->typeInto("familyCode", "kivo-full");
  frame->press(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return !message().isEmpty(); }));
  EXPECT_EQ(message(), "В семье нет свободных мест");
  EXPECT_EQ(screen->view(), View::join);
  // After a failure the field keeps what was typed, unnormalised, and is enabled again.
  EXPECT_EQ(frame->find<AppTextField>("familyCode")->text(), "kivo-full");
  EXPECT_TRUE(frame->find<AppTextField>("familyCode")->input()->isEnabled());
  // The caret is back in the field: the code can be corrected from the keyboard at once.
  EXPECT_EQ(frame->window().focusWidget(), frame->find<AppTextField>("familyCode")->input());
  frame->press(Qt::Key_Backspace);
  EXPECT_EQ(frame->find<AppTextField>("familyCode")->text(), "kivo-ful");
}

TEST_F(FamilyTest, TheMemberViewOfTheOwnerTurnsIntoTheOwnerViewWhenTheAccountArrives) {
  // Delaying the account lets the family arrive first; until the page knows who is signed in, the
  // owner gets the member view with its leave button.
  backend.setFault("/api/auth/me", Fault::delayed(1500ms));
  open("owner", View::member);
  EXPECT_TRUE(shown("familyLeave"));
  ASSERT_TRUE(waitFor([&] { return screen->view() == View::owner; }));
  EXPECT_FALSE(shown("familyLeave"));
  EXPECT_TRUE(shown("familyDelete"));
}

TEST_F(FamilyTest, TheOwnerViewStaysWhileTheAccountIsRefetched) {
  open("owner", View::owner);
  backend.setFault("/api/auth/me", Fault::delayed(600ms));
  // Invalidating the account forces a refetch; while it loads, the page keeps the owner view
  // instead of falling back to the member view.
  frame->container().invalidate(accountProvider);
  frame->flush();
  EXPECT_TRUE(frame->container().read(accountProvider).isLoading());
  EXPECT_EQ(screen->view(), View::owner);
  EXPECT_FALSE(shown("familyLeave"));
  ASSERT_TRUE(waitFor([&] { return !frame->container().read(accountProvider).isLoading(); }));
  EXPECT_EQ(screen->view(), View::owner);
  EXPECT_TRUE(shown("familyDelete"));
}

TEST_F(FamilyTest, WithoutTheAccountTheMemberViewKeepsItsLeaveButtonBesideARetry) {
  // With the account failing, the owner stays in the member view with an error card; the retry
  // after clearing the fault leads to the owner view without any leave request being sent.
  backend.setFault("/api/auth/me", Fault::error(500, "Сервис недоступен"));
  open("owner", View::member);
  ASSERT_TRUE(advanceUntil([&] { return shown("accountErrorCard"); }));
  EXPECT_TRUE(shown("familyLeave"));
  EXPECT_TRUE(frame->texts().contains("Сервис недоступен"));

  backend.clearFault("/api/auth/me");
  frame->click("retry");
  ASSERT_TRUE(waitFor([&] { return screen->view() == View::owner; }));
  EXPECT_EQ(requestsTo("/api/family/leave"), 0);
}

TEST_F(FamilyTest, LeavingAsksFirstAndADismissedAnswerSendsNothing) {
  open("member", View::member);
  frame->click("familyLeave");
  ASSERT_NE(frame->overlays().top(), nullptr);
  EXPECT_TRUE(frame->texts().contains("Покинуть семью?"));
  EXPECT_TRUE(frame->texts().contains("Доступ по семейной подписке прекратится."));
  // Escape and then cancel each dismiss the question; the short wait gives a stray leave request
  // time to arrive.
  frame->press(Qt::Key_Escape);
  frame->flush();
  EXPECT_EQ(frame->overlays().count(), 0);
  frame->click("familyLeave");
  frame->click("cancel");
  QTest::qWait(100);
  EXPECT_EQ(requestsTo("/api/family/leave"), 0);
  EXPECT_EQ(screen->view(), View::member);

  frame->click("familyLeave");
  ASSERT_TRUE(frame->buttonTexts().contains("Выйти"));
  frame->click("confirm");
  ASSERT_TRUE(waitFor([&] { return screen->view() == View::join; }));
  EXPECT_EQ(message(), "Вы покинули семью");
  EXPECT_EQ(requestsTo("/api/family/leave"), 1);
}

TEST_F(FamilyTest, AFailedLeaveShowsTheBackendTextAndTheMemberViewStays) {
  // A rejected leave shows the backend's text, keeps the member view with its button usable again,
  // and the family still exists on the backend.
  backend.setFault("/api/family/leave", Fault::error(400, "Сначала отключите устройства"));
  open("member", View::member);
  frame->click("familyLeave");
  frame->click("confirm");
  ASSERT_TRUE(waitFor([&] { return !message().isEmpty(); }));
  EXPECT_EQ(message(), "Сначала отключите устройства");
  EXPECT_EQ(screen->view(), View::member);
  EXPECT_TRUE(frame->find<FlatButton>("familyLeave")->isActive());
  EXPECT_TRUE(familyNow().has_value());
}

TEST_F(FamilyTest, AFailedLoadShowsTheErrorCardUntilARetryBringsTheFamily) {
  backend.setFault("/api/family/info", Fault::error(500, "Сервис недоступен"));
  open("owner", std::nullopt);
  ASSERT_TRUE(advanceUntil([&] { return screen->view() == View::error; }));
  EXPECT_TRUE(frame->texts().contains("Не удалось загрузить"));
  EXPECT_TRUE(frame->texts().contains("Сервис недоступен"));

  // The retry is delayed so the error card can be seen staying while the new request is out.
  backend.setFault("/api/family/info", Fault::delayed(600ms));
  frame->click("retry");
  // The card stays while the new answer is on its way.
  EXPECT_EQ(screen->view(), View::error);
  EXPECT_TRUE(shown("familyErrorCard"));
  ASSERT_TRUE(waitFor([&] { return screen->view() == View::owner; }));
}

}  // namespace
}  // namespace kivo::familytest
