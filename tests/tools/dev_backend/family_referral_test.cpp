/*
 * Drives the dev backend's family, referral, proxy and TV sign-in routes through the real
 * ApiService client, checking results against the backend's seeded accounts ("owner", "member",
 * "active", "trial", "nosub", "limit") and family codes. Gtest builds a new fixture for each test,
 * so each test starts from a fresh DevBackend with that seed data. Each test signs in, calls the
 * client and compares the answers with seed values or, through apiError, with the server's error
 * message. The slotIn helper picks the login slot out of a family listing.
 */
#include <httplib.h>

#include "tests/tools/dev_backend/dev_backend_fixture.h"

namespace kivo::devbackendtest {
namespace {

// Returns a pointer into family.members for the first entry flagged isSlot, or nullptr when there
// is none. The pointer is only valid while that FamilyInfo lives, which is why the test keeps its
// optional in scope.
const FamilyMember* slotIn(const FamilyInfo& family) {
  for (const auto& m : family.members) {
    if (m.isSlot) return &m;
  }
  return nullptr;
}

// The seeded owner's family has three of five places: the owner first, a plain "member" user, then
// a login slot. The test fills the two free places, hits the full-family error, removes two
// members, and finally deletes the family.
TEST_F(DevBackendTest, TheOwnerManagesMembersAndLoginSlots) {
  signInAs("owner");
  std::optional<FamilyInfo> family = runTask(api->familyInfo());
  ASSERT_TRUE(family.has_value());
  EXPECT_EQ(family->memberCount, 3);
  EXPECT_EQ(family->maxMembers, 5);
  ASSERT_EQ(family->members.size(), 3u);
  EXPECT_TRUE(family->members[0].isOwner);
  EXPECT_EQ(family->ownerUserId, family->members[0].userId);
  EXPECT_EQ(family->members[1].displayName(), "member");
  const FamilyMember* slot = slotIn(*family);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->displayName(), "Бабушка");
  // slot->id is dereferenced below for credentials and reset, so the ASSERT stops the test rather
  // than reading an empty optional.
  ASSERT_TRUE(slot->id.has_value());

  // The slot's credentials sign in, until the owner resets them.
  FamilySlotCredentials credentials = runTask(api->memberCredentials(*slot->id));
  ASSERT_TRUE(credentials.password.has_value());
  EXPECT_EQ(credentials.label, "Бабушка");
  EXPECT_NO_THROW(runTask(api->login(credentials.login, *credentials.password)));
  // Resetting issues a different password, and the previous one then fails with the
  // wrong-credentials message.
  FamilySlotCredentials reset = runTask(api->resetMemberPassword(*slot->id));
  EXPECT_NE(reset.password, credentials.password);
  EXPECT_EQ(apiError(api->login(credentials.login, *credentials.password)),
            "Неверный логин или пароль");

  // The label is trimmed ("  Папа " becomes "Папа"). With 3 members, this add and the empty-label
  // add make 5, so the sixth add is refused and the count stays 5.
  FamilySlotCredentials dad = runTask(api->addFamilyMember("  Папа "));
  EXPECT_EQ(dad.label, "Папа");
  runTask(api->addFamilyMember(""));
  EXPECT_EQ(apiError(api->addFamilyMember("Шестой")), "В семье нет свободных мест");
  EXPECT_EQ(runTask(api->familyInfo())->memberCount, 5);

  // The added slot is removed by its memberId and the plain member is kicked by userId: 5 − 2 = 3.
  runTask(api->removeFamilyMember(*dad.memberId));
  runTask(api->kickMember(family->members[1].userId));
  EXPECT_EQ(runTask(api->familyInfo())->memberCount, 3);
  // The owner can be neither kicked nor leave. Only deleteFamily ends the family, after which
  // familyInfo answers nullopt rather than an error.
  EXPECT_EQ(apiError(api->kickMember(family->ownerUserId)), "Нельзя удалить владельца");
  EXPECT_EQ(apiError(api->leaveFamily()), "Владелец не может покинуть семью — удалите её");

  runTask(api->deleteFamily());
  EXPECT_EQ(runTask(api->familyInfo()), std::nullopt);
}

// The seeded member already belongs to "kivo-fam1", so joining it again is refused. After leaving,
// its subscription is inactive, which shows the access came from the family. "kivo-full" has no
// free place, an unknown code fails, and the real code is accepted with surrounding spaces.
TEST_F(DevBackendTest, JoiningAndLeavingAFamily) {
  signInAs("member");
  EXPECT_EQ(apiError(api->joinFamily("kivo-fam1")), "Вы уже в этой семье");
  runTask(api->leaveFamily());
  EXPECT_EQ(runTask(api->familyInfo()), std::nullopt);
  EXPECT_FALSE(runTask(api->subscription()).isActive());
  EXPECT_EQ(apiError(api->joinFamily("kivo-full")), "В семье нет свободных мест");
  EXPECT_EQ(apiError(api->joinFamily("NOPE")), "Семья с таким кодом не найдена");
  runTask(api->joinFamily(" kivo-fam1 "));
  EXPECT_TRUE(runTask(api->subscription()).isFamily);
  // After rejoining, the member is still not the owner, so managing the family is refused.
  EXPECT_EQ(apiError(api->addFamilyMember("x")), "Управлять семьёй может только владелец");

  // "active" belongs to no family and gets nullopt, not an error.
  signInAs("active");
  EXPECT_EQ(runTask(api->familyInfo()), std::nullopt);
}

// The seeded referral state of "active": three invitees in the order paid, active, pending, with
// one converted and earned days equal to bonus days.
TEST_F(DevBackendTest, ReferralOverviewInvitesAndTheirErrors) {
  signInAs("active");
  ReferralOverview overview = runTask(api->referralOverview());
  ASSERT_EQ(overview.invited.size(), 3u);
  EXPECT_EQ(overview.invited[0].status, "paid");
  EXPECT_EQ(overview.invited[1].status, "active");
  EXPECT_EQ(overview.invited[2].status, "pending");
  EXPECT_EQ(overview.convertedCount, 1);
  EXPECT_EQ(overview.daysEarned, overview.bonusDays);
  EXPECT_FALSE(overview.referralCode.empty());

  // A missing at sign, a no-break space inside and an ideographic space at the end all get the
  // invalid-email message. Unlike ASCII spaces elsewhere, these characters are not trimmed away.
  for (const char* bad : {"not-an-address", "new\u00a0friend@kivo.test", "new@kivo.test\u3000"}) {
    EXPECT_EQ(apiError(api->createInvite(bad)), "Укажите корректный email друга") << bad;
  }
  EXPECT_EQ(apiError(api->createInvite("trial@kivo.test")), "Этот email уже зарегистрирован");
  // A new invite returns the email as the invitee's login, plus a password that signs in at once.
  InviteCredentials invite = runTask(api->createInvite("new.friend@kivo.test"));
  EXPECT_EQ(invite.login, "new.friend@kivo.test");
  EXPECT_NO_THROW(runTask(api->login(invite.login, invite.password)));
  runTask(api->createInvite("second@kivo.test"));
  runTask(api->createInvite("third@kivo.test"));
  // After three successful invites in this test, the fourth gets the too-many-invites message.
  EXPECT_EQ(apiError(api->createInvite("fourth@kivo.test")),
            "Слишком много приглашений. Попробуйте через минуту.");

  overview = runTask(api->referralOverview());
  // 3 seeded plus 3 created makes 6 invitees. Index 3 is taken as the first created, new.friend.
  // Its reset password differs from the invite one and signs in.
  ASSERT_EQ(overview.invited.size(), 6u);
  const std::string password = runTask(api->resetInvitePassword(overview.invited[3].userId));
  EXPECT_NE(password, invite.password);
  EXPECT_NO_THROW(runTask(api->login(invite.login, password)));
  EXPECT_EQ(apiError(api->resetInvitePassword(1)), "Приглашённый не найден");
}

TEST_F(DevBackendTest, ProxyAccessInEachState) {
  signInAs("active");
  ProxyAccess active = runTask(api->proxyMe());
  EXPECT_TRUE(active.active);
  EXPECT_TRUE(active.password.has_value());
  EXPECT_EQ(active.nodes.size(), 3u);
  auto link = runTask(api->ensureProxy());
  ASSERT_TRUE(link.has_value());
  // rfind with position 0 can only match at the start, so comparing its result to 0 is a
  // starts-with check.
  EXPECT_EQ(link->rfind("tg://proxy?", 0), 0u);

  signInAs("trial");
  // "trial" is active and has a proxy login but no password, so ensureProxy yields nullopt instead
  // of a link. "nosub" is inactive, and ensureProxy fails with an error.
  ProxyAccess noPassword = runTask(api->proxyMe());
  EXPECT_TRUE(noPassword.active);
  EXPECT_TRUE(noPassword.login.has_value());
  EXPECT_FALSE(noPassword.password.has_value());
  EXPECT_EQ(runTask(api->ensureProxy()), std::nullopt);

  signInAs("nosub");
  EXPECT_FALSE(runTask(api->proxyMe()).active);
  EXPECT_EQ(apiError(api->ensureProxy()), "Прокси доступен с активной подпиской");
}

// The client starts a TV sign-in and polls, getting nullopt while it is pending. A phone client
// lists the pending nonce on /dev/tv. Scanning "KIVO-TV:<nonce>" redirects with 303 to that
// nonce's confirm page. Posting login=limit confirms it, so the next poll returns a token for
// "limit".
TEST_F(DevBackendTest, TvSignInIsConfirmedFromThePhonePage) {
  const std::string nonce = runTask(api->tvLoginStart());
  EXPECT_EQ(runTask(api->tvLoginPoll(nonce)), std::nullopt);
  httplib::Client phone("127.0.0.1", backend.port());
  // Every request from the phone client carries an Origin equal to the backend's own base URL, as
  // a browser on that page would send.
  phone.set_default_headers({{"Origin", backend.baseUrl()}});
  auto list = phone.Get("/dev/tv");
  ASSERT_TRUE(list);
  EXPECT_NE(list->body.find("/dev/confirm/" + nonce), std::string::npos);
  auto scanned = phone.Get("/dev/tv?code=KIVO-TV:" + nonce);
  ASSERT_TRUE(scanned);
  EXPECT_EQ(scanned->status, 303);
  EXPECT_EQ(scanned->get_header_value("Location"), "/dev/confirm/" + nonce);
  ASSERT_TRUE(
      phone.Post("/dev/confirm/" + nonce, "login=limit", "application/x-www-form-urlencoded"));
  auto token = runTask(api->tvLoginPoll(nonce));
  ASSERT_TRUE(token.has_value());
  // The token goes into the fixture's shared TokenStore, which ApiService uses to authorise the
  // following me() call.
  runTask(tokens->set(*token));
  EXPECT_EQ(runTask(api->me()).username, "limit");
}

}  // namespace
}  // namespace kivo::devbackendtest
