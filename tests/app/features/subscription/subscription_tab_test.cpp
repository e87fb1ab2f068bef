// The subscription tab over real HTTP: the plan card from the subscription, family, account and
// tariff records, the invite and family cards, and where their taps lead.

#include <QAbstractButton>

#include <optional>

#include "app/features/subscription/subscription_tab.h"

#include "app/core/widgets/elided_label.h"
#include "tests/support/harness/account_harness.h"
#include "tests/support/fixture_server.h"

namespace kivo {
namespace {

using accounttest::AccountFrame;
using nlohmann::json;
using test::FixtureServer;
using test::Route;

// The records the fixture server answers with for one opening of the tab. Each case copies these
// defaults and overrides only the fields it tests, so unset fields mean no family, no invites and
// 200 for both routes that carry a status.
struct Records {
  json subscription;
  json family = nullptr;  // null: no family
  // The cases expect tg_id 7 to match a family's owner_user_id: familyOwnedBy(7) yields the owner
  // view and familyOwnedBy(99) the member view.
  json account = {{"tg_id", 7}};
  // "month" and "year" are the tariffs whose names the cases expect as the period chip ("Месяц",
  // "Год"). An id missing from this list, such as "legacy", gets the individual title and no chip.
  json tariffs =
      json::array({{{"id", "month"}, {"name", "Месяц"}, {"price", 199}, {"duration_days", 30}},
                   {{"id", "year"}, {"name", "Год"}, {"price", 1490}, {"duration_days", 365}},
                   {{"id", "fam"},
                    {"name", "Семья"},
                    {"price", 399},
                    {"duration_days", 30},
                    {"is_family", true}}});
  json referral = {{"invited_count", 0}};
  // A status other than 200 makes serve answer the account route with an empty object, and the
  // subscription route with a detail body instead of the record.
  int accountStatus = 200;
  int subscriptionStatus = 200;
};

// Builds an active subscription record with a fixed expiry. A missing tariff or day count is
// written as JSON null, so both keys are always present: activeSub("trial", false, std::nullopt)
// carries tariff_id "trial" and days_left null.
json activeSub(std::optional<std::string> tariff, bool family, std::optional<int> days = 12) {
  json s = {{"status", "active"}, {"is_family", family}, {"expire", "2026-03-26T12:00:00"}};
  s["tariff_id"] = tariff ? json(*tariff) : json(nullptr);
  s["days_left"] = days ? json(*days) : json(nullptr);
  return s;
}

// A family of 3 members out of 5 whose owner is the given user id; only the owner differs between
// the owner and member cases.
json familyOwnedBy(int owner) {
  return {{"id", 1},
          {"owner_user_id", owner},
          {"invite_code", "KIVO-1"},
          {"max_members", 5},
          {"member_count", 3}};
}

class SubscriptionTabTest : public ::testing::Test {
 protected:
  // Registers every route the tab reads, each answered from the given records. The failing
  // subscription body carries the detail text that the error test expects to see on screen.
  void serve(const Records& r) {
    server.serveHealthy();
    server.on("GET", "/api/subscription",
              Route::json(r.subscriptionStatus, r.subscriptionStatus == 200
                                                    ? r.subscription
                                                    : json{{"detail", "Сервер недоступен"}}));
    server.on("GET", "/api/family/info", Route::json(200, r.family));
    server.on("GET", "/api/auth/me",
              Route::json(r.accountStatus, r.accountStatus == 200 ? r.account : json::object()));
    server.on("GET", "/api/tariffs", Route::json(200, {{"tariffs", r.tariffs}}));
    server.on("GET", "/api/referral/me", Route::json(200, r.referral));
  }

  // Serves the records, signs a frame in with a token and makes a new tab the navigator root. It
  // then waits until three things hold: the plan area has settled on one of its three states, the
  // invite entry exists, and the card named by until is shown.
  SubscriptionTab* open(const Records& r, const QString& until = QStringLiteral("familyEntry")) {
    serve(r);
    frame = std::make_unique<AccountFrame>(server.baseUrl(), "token");
    tab = new SubscriptionTab(*frame->ctx);
    frame->frame->navigator().setRoot(tab);
    frame->waitFor([&] {
      return (frame->shown("currentPlanCard") || frame->shown("choosePlanCard") ||
              frame->shown("subscriptionError")) &&
             frame->frame->find("inviteEntry") != nullptr && frame->shown(until);
    });
    // Let the remaining records land.
    frame->waitFor([] { return false; }, 300);
    return tab;
  }

  FixtureServer server;
  std::unique_ptr<AccountFrame> frame;
  SubscriptionTab* tab = nullptr;
};

// Each case opens a fresh tab with its own records. It checks which plan card shows, and for a
// current plan its title, period chip, payer note and whether it can be tapped; last it checks
// which family card appears.
TEST_F(SubscriptionTabTest, PlanCardFollowsTheRecords) {
  struct Case {
    const char* what;
    json sub;
    json family;
    int accountStatus;
    QString title;   // empty: the choose-plan card
    QString period;  // empty: no chip
    bool note;
    bool tappable;
    const char* familyCard;
  };
  // The last case is the owner's own family with the account route failing: without the account
  // the tab is expected to show the member's title, note and card.
  const Case cases[] = {
      {"new user", {{"status", "new_user"}}, nullptr, 200, {}, {}, false, false, "familyEntry"},
      {"active without family flag or tariff",
       activeSub(std::nullopt, false),
       nullptr,
       200,
       {},
       {},
       false,
       false,
       "familyEntry"},
      {"expired",
       {{"status", "expired"}, {"tariff_id", "month"}},
       nullptr,
       200,
       {},
       {},
       false,
       false,
       "familyEntry"},
      {"trial",
       activeSub("trial", false),
       nullptr,
       200,
       "Пробная подписка",
       {},
       false,
       true,
       "familyEntry"},
      {"friends",
       activeSub("friends", false),
       nullptr,
       200,
       "Свои",
       {},
       false,
       true,
       "familyEntry"},
      {"month", activeSub("month", false), nullptr, 200, "Индивидуальная", "Месяц", false, true,
       "familyEntry"},
      {"year", activeSub("year", false), nullptr, 200, "Индивидуальная", "Год", false, true,
       "familyEntry"},
      {"unknown tariff",
       activeSub("legacy", false),
       nullptr,
       200,
       "Индивидуальная",
       {},
       false,
       true,
       "familyEntry"},
      {"family owner",
       activeSub("fam", true),
       familyOwnedBy(7),
       200,
       "Семейная",
       {},
       false,
       true,
       "manageFamilyCard"},
      {"family member",
       activeSub("fam", true),
       familyOwnedBy(99),
       200,
       "Семейная · участник",
       {},
       true,
       false,
       "memberFamilyCard"},
      {"owner while the account fails",
       activeSub("fam", true),
       familyOwnedBy(7),
       500,
       "Семейная · участник",
       {},
       true,
       false,
       "memberFamilyCard"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Records r;
    r.subscription = c.sub;
    r.family = c.family;
    r.accountStatus = c.accountStatus;
    // The family card name doubles as the wait target, so open returns only once that card is on
    // screen.
    open(r, QString::fromLatin1(c.familyCard));
    // An empty expected title stands for the choose-plan card. The new user, an active record with
    // neither family flag nor tariff, and an expired record all land here.
    if (c.title.isEmpty()) {
      EXPECT_TRUE(frame->shown("choosePlanCard"));
      EXPECT_FALSE(frame->shown("currentPlanCard"));
    } else {
      ASSERT_TRUE(frame->shown("currentPlanCard"));
      EXPECT_EQ(frame->text("planTitle"), c.title);
      EXPECT_EQ(frame->text("planPeriod"), c.period);
      EXPECT_EQ(frame->shown("planNote"), c.note);
      if (c.note) {
        EXPECT_EQ(frame->text("planNote"),
                  QStringLiteral("Подписку оплачивает владелец семьи — вам платить не нужно."));
      }
      // Tappability is read from the card's widget type: only a QAbstractButton counts, and the
      // change-plan link must show exactly when it does.
      const bool tappable =
          qobject_cast<QAbstractButton*>(frame->frame->find("currentPlanCard")) != nullptr;
      EXPECT_EQ(tappable, c.tappable);
      EXPECT_EQ(frame->shown("changePlan"), c.tappable);
    }
    EXPECT_TRUE(frame->shown(QString::fromLatin1(c.familyCard)));
    // Destroys this case's frame before the next case serves and opens its own.
    frame.reset();
  }
}

// A trial with no day count reads as open-ended even though its record has an expiry, and the
// until label still formats that expiry. With 12 days left only the "осталось " prefix is checked,
// not the wording of the number.
TEST_F(SubscriptionTabTest, RemainingTimeAndKind) {
  Records r;
  r.subscription = activeSub("trial", false, std::nullopt);
  open(r);
  EXPECT_EQ(frame->text("planKind"), QStringLiteral("ПРОБНЫЙ ПЕРИОД"));
  // No day count: open-ended, even with an expiry; the date still follows it.
  EXPECT_EQ(frame->text("planRemaining"), QStringLiteral("Бессрочно"));
  ASSERT_NE(frame->frame->find<ElidedLabel>("planUntil"), nullptr);
  EXPECT_EQ(frame->frame->find<ElidedLabel>("planUntil")->text(),
            QStringLiteral("· до 26 марта 2026"));
  frame.reset();

  r.subscription = activeSub("month", false, 12);
  open(r);
  EXPECT_EQ(frame->text("planKind"), QStringLiteral("ВАША ПОДПИСКА"));
  EXPECT_TRUE(frame->text("planRemaining").startsWith(QStringLiteral("осталось ")))
      << frame->text("planRemaining").toStdString();
}

// With no invites and no family, both entries show their invitation texts. The second open has 2
// invites earning 14 days and a family of 3 of 5 owned by the user on a plan that is not a family
// plan, so the family entry becomes a management entry. The invite subtitle is waited for, since
// its record may land after the tab has settled.
TEST_F(SubscriptionTabTest, InviteAndFamilySubtitles) {
  Records r;
  r.subscription = {{"status", "new_user"}};
  open(r);
  EXPECT_EQ(frame->text("inviteEntrySubtitle"),
            QStringLiteral("Приведите друга — вы оба получите бонусные дни"));
  EXPECT_EQ(frame->text("familyEntrySubtitle"),
            QStringLiteral("Есть код приглашения? Присоединиться"));
  frame.reset();

  r.referral = {{"invited_count", 2}, {"days_earned", 14}};
  r.family = familyOwnedBy(7);  // a family without a family plan
  open(r);
  EXPECT_TRUE(frame->waitFor([&] {
    return frame->text("inviteEntrySubtitle") == QStringLiteral("Приглашено 2 · получено дней +14");
  }));
  EXPECT_EQ(frame->text("familyEntrySubtitle"), QStringLiteral("Участников 3/5 · управление"));
}

// The member count and limit from familyOwnedBy, 3 and 5, read as "3 из 5 участников" on the
// owner's card.
TEST_F(SubscriptionTabTest, OwnerCardCountsMembers) {
  Records r;
  r.subscription = activeSub("fam", true);
  r.family = familyOwnedBy(7);
  open(r, QStringLiteral("manageFamilyCard"));
  EXPECT_EQ(frame->text("familyMembers"), QStringLiteral("3 из 5 участников"));
}

// Opens the tab by hand and waits with advanceUntil for the error card, whose text is the detail
// of the 500 body. Serving again with a 200 record before the retry tap makes the retry's fetch
// return a plan, so the current-plan card must appear.
TEST_F(SubscriptionTabTest, FailedSubscriptionShowsTheErrorAndRetries) {
  Records r;
  r.subscriptionStatus = 500;
  serve(r);
  frame = std::make_unique<AccountFrame>(server.baseUrl(), "token");
  tab = new SubscriptionTab(*frame->ctx);
  frame->frame->navigator().setRoot(tab);
  ASSERT_TRUE(frame->advanceUntil([&] { return frame->shown("subscriptionError"); }));
  EXPECT_EQ(frame->text("subscriptionErrorText"), QStringLiteral("Сервер недоступен"));
  // The other cards still show.
  EXPECT_TRUE(frame->shown("inviteEntry"));
  EXPECT_TRUE(frame->shown("familyEntry"));

  r.subscriptionStatus = 200;
  r.subscription = activeSub("month", false);
  serve(r);
  EXPECT_TRUE(frame->frame->click("retrySubscription"));
  EXPECT_TRUE(frame->waitFor([&] { return frame->shown("currentPlanCard"); }));
}

// Each tap pushes a page: the choose-plan card takes the navigator to depth 1, and the invite and
// family entries push pages found by their object names. popToFirst and a flush return to the tab
// between taps.
TEST_F(SubscriptionTabTest, TapsLeadToPickerInvitesAndFamily) {
  Records r;
  r.subscription = {{"status", "new_user"}};
  open(r);
  Navigator& nav = frame->frame->navigator();
  ASSERT_TRUE(frame->frame->click("choosePlanCard"));
  frame->frame->flush();
  EXPECT_EQ(nav.depth(), 1);
  nav.popToFirst();
  frame->frame->flush();

  ASSERT_TRUE(frame->frame->click("inviteEntry"));
  frame->frame->flush();
  EXPECT_NE(frame->frame->find("InviteScreen"), nullptr);
  nav.popToFirst();
  frame->frame->flush();

  ASSERT_TRUE(frame->frame->click("familyEntry"));
  frame->frame->flush();
  EXPECT_NE(frame->frame->find("FamilyScreen"), nullptr);
}

}  // namespace
}  // namespace kivo
