/*
 * Tests the static fromJson parsers of the API records. They cover the defaults for absent members
 * and which type mismatches make the whole parse fail with RecordTypeError. They also cover which
 * values are coerced instead, the length caps on texts from the server, and how the attachment URL
 * is built. The remaining cases round-trip RoutingService through toJson and parse server
 * timestamps with _parseServerTime. Each parser is fed a JSON value directly, so no server or
 * preferences are involved.
 */
#include "app/core/api/records.h"

#include <gtest/gtest.h>

#include "app/core/format/format.h"

#include <QTimeZone>

#include <functional>

namespace kivo {
namespace {

using nlohmann::json;

// Builds an expected instant in UTC; the time parts default to midnight and zero milliseconds.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// Each record gets at most its required members, so every other field shows its default. The
// status new_user is not counted as active by isActive.
TEST(RecordsTest, DefaultsOfAnEmptyObject) {
  Subscription s = Subscription::fromJson(json::object());
  EXPECT_EQ(s.status, "new_user");
  EXPECT_EQ(s.usedTraffic, 0);
  EXPECT_FALSE(s.expire || s.daysLeft || s.tariffId);
  EXPECT_FALSE(s.isFamily || s.trialAvailable || s.isActive());

  AwgDevice d = AwgDevice::fromJson(json::object());
  // A device with no members gets an empty id, the default name text, the platform unknown and an
  // empty fourth field.
  EXPECT_EQ(d, (AwgDevice{"", "Устройство", "unknown", ""}));
  AwgServer srv = AwgServer::fromJson({{"id", 1}});
  EXPECT_EQ(srv.level, "unknown");
  EXPECT_FALSE(srv.online || srv.endpoint);
  NewsItem n = NewsItem::fromJson({{"id", 2}});
  EXPECT_EQ(n.color, "blue");
  EXPECT_FALSE(n.imageUrl || n.createdAt || n.kind || n.actionUrl || n.isUpdate());
  FamilyInfo f = FamilyInfo::fromJson({{"id", 1}, {"owner_user_id", 5}, {"invite_code", "C"}});
  EXPECT_EQ(f.maxMembers, 5);
  EXPECT_TRUE(f.members.empty());
  ReferralOverview r = ReferralOverview::fromJson(json::object());
  EXPECT_TRUE(r.invited.empty());
  InvitedFriend fr = InvitedFriend::fromJson(json::object());
  EXPECT_EQ(fr.label, "Друг");
  EXPECT_EQ(fr.status, "pending");
  EXPECT_EQ(Tariff::fromJson({{"id", "t"}, {"name", "n"}, {"price", 1}, {"duration_days", 30}})
                .description,
            "");
  EXPECT_EQ(FamilySlotCredentials::fromJson(json::object()).login, "");
  EXPECT_FALSE(ProxyAccess::fromJson(json::object()).active);
}

// Each lambda supplies one bad or missing member, and the parse must throw RecordTypeError instead
// of returning a partly filled record. A number as large as 1e300, outside the integer range, and
// a top-level array also count as failures.
TEST(RecordsTest, WrongMemberTypesFailTheWholeParse) {
  std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"used_traffic text",
       [] {
         Subscription::fromJson({{"used_traffic", "12"}});
       }},
      {"subscription_url number",
       [] {
         Subscription::fromJson({{"subscription_url", 5}});
       }},
      {"expire number",
       [] {
         Subscription::fromJson({{"expire", 0}});
       }},
      {"status number",
       [] {
         Subscription::fromJson({{"status", 1}});
       }},
      {"is_family text",
       [] {
         Subscription::fromJson({{"is_family", "true"}});
       }},
      {"tg_id missing", [] { Account::fromJson(json::object()); }},
      {"has_password text",
       [] {
         Account::fromJson({{"tg_id", 1}, {"has_password", "yes"}});
       }},
      {"server id missing",
       [] {
         AwgServer::fromJson({{"name", "x"}});
       }},
      {"price missing",
       [] {
         Tariff::fromJson({{"id", "t"}, {"name", "n"}, {"duration_days", 1}});
       }},
      {"price text",
       [] {
         Tariff::fromJson({{"id", "t"}, {"name", "n"}, {"price", "1"}, {"duration_days", 1}});
       }},
      {"family id missing",
       [] {
         FamilyInfo::fromJson({{"owner_user_id", 1}, {"invite_code", "c"}});
       }},
      {"members element",
       [] {
         FamilyInfo::fromJson({{"id", 1},
                               {"owner_user_id", 1},
                               {"invite_code", "c"},
                               {"members", json::array({1})}});
       }},
      {"members object",
       [] {
         FamilyInfo::fromJson(
             {{"id", 1}, {"owner_user_id", 1}, {"invite_code", "c"}, {"members", json::object()}});
       }},
      {"routing id missing",
       [] {
         RoutingService::fromJson({{"name", "n"}});
       }},
      {"domains text",
       [] {
         RoutingService::fromJson({{"id", "i"}, {"name", "n"}, {"domains", "d"}});
       }},
      {"message id missing", [] { SupportMessage::fromJson(json::object(), "b"); }},
      {"reply_to_id text",
       [] {
         SupportMessage::fromJson({{"id", 1}, {"reply_to_id", "1"}}, "b");
       }},
      {"huge number",
       [] {
         Subscription::fromJson({{"used_traffic", 1e300}});
       }},
      {"not an object", [] { Subscription::fromJson(json::array()); }},
  };
  // SCOPED_TRACE labels a failure with the case name, because all cases share the single
  // EXPECT_THROW below.
  for (const auto& [name, parse] : cases) {
    SCOPED_TRACE(name);
    EXPECT_THROW(parse(), RecordTypeError);
  }
}

TEST(RecordsTest, LenientConversions) {
  EXPECT_EQ(Subscription::fromJson({{"used_traffic", 12.9}}).usedTraffic, 12);
  EXPECT_EQ(Subscription::fromJson({{"used_traffic", -12.9}}).usedTraffic, -12);
  EXPECT_FALSE(Subscription::fromJson({{"expire", nullptr}}).expire);
  EXPECT_FALSE(Subscription::fromJson({{"expire", "soon"}}).expire);
  EXPECT_EQ(Subscription::fromJson({{"expire", "2025-03-01T00:00:00"}}).expire,
            QDateTime(QDate(2025, 3, 1), QTime(0, 0), Qt::LocalTime));
  EXPECT_TRUE(Subscription::fromJson({{"status", "active"}}).isActive());
  EXPECT_EQ(
      Tariff::fromJson({{"id", "t"}, {"name", "n"}, {"price", 199.9}, {"duration_days", 1}}).price,
      199);

  // Non-string scalars are turned into their text, so 7 becomes "7" and true becomes "true". An
  // endpoint is trimmed, and one left empty after trimming counts as absent.
  AwgServer blank = AwgServer::fromJson({{"id", 1}, {"endpoint", "   "}, {"name", 7}});
  EXPECT_FALSE(blank.endpoint);
  EXPECT_EQ(blank.name, "7");
  EXPECT_EQ(AwgServer::fromJson({{"id", 1}, {"endpoint", " h.example "}}).endpoint, "h.example");
  EXPECT_EQ(AwgConfig::fromJson({{"conf", true}, {"ip", 1.5}}).conf, "true");

  // An empty image_url counts as absent and kind update marks the item as an update. A numeric
  // created_at is dropped rather than rejected.
  NewsItem news =
      NewsItem::fromJson({{"id", 1}, {"image_url", ""}, {"kind", "update"}, {"created_at", 5}});
  EXPECT_FALSE(news.imageUrl);
  EXPECT_TRUE(news.isUpdate());
  EXPECT_FALSE(news.createdAt);

  // Trimming is per field: a blank sha256 becomes absent, while sig keeps its surrounding spaces.
  LatestApp app = LatestApp::fromJson({{"sha256", "   "}, {"sig", " abc "}, {"versionCode", 61}});
  EXPECT_FALSE(app.sha256);
  EXPECT_EQ(app.sig, " abc ");
  EXPECT_EQ(app.versionCode, 61);

  // Each domain entry is turned into text, so 5 becomes "5", and a blank category counts as
  // absent.
  RoutingService svc = RoutingService::fromJson(
      {{"id", "i"}, {"name", "n"}, {"domains", {5, "a"}}, {"category", "  "}});
  EXPECT_EQ(svc.domains, (std::vector<std::string>{"5", "a"}));
  EXPECT_FALSE(svc.category);
}

// displayName returns a non-empty label first, then the username even when it is empty. It gives
// the default member text only when both are missing.
TEST(RecordsTest, FamilyMemberDisplayName) {
  auto name = [](json extra) {
    extra["user_id"] = 1;
    return FamilyMember::fromJson(extra).displayName();
  };
  EXPECT_EQ(name({{"label", ""}, {"username", "vasya"}}), "vasya");
  EXPECT_EQ(name({{"username", ""}}), "");
  EXPECT_EQ(name(json::object()), "Участник");
  EXPECT_EQ(name({{"label", "Сын"}, {"username", "vasya"}}), "Сын");
}

// Both fields get 2 MiB strings (2u << 20 bytes). Titles and reply previews are cut to
// kMaxShownDetailBytes and bodies to kMaxShownMessageBytes. The body keeps more than half of its
// cap, so the cut shortens it rather than emptying it.
TEST(RecordsTest, OutsideTextsAreCutToWhatIsShown) {
  const std::string huge(2u << 20, 'x');
  NewsItem n = NewsItem::fromJson({{"id", 1}, {"title", huge}, {"body", huge}});
  EXPECT_LE(n.title.size(), kMaxShownDetailBytes);
  EXPECT_LE(n.body.size(), kMaxShownMessageBytes);
  SupportMessage m =
      SupportMessage::fromJson({{"id", 1}, {"body", huge}, {"reply_preview", huge}}, "b");
  EXPECT_LE(m.body.size(), kMaxShownMessageBytes);
  EXPECT_GT(m.body.size(), kMaxShownMessageBytes / 2);
  ASSERT_TRUE(m.replyPreview);
  EXPECT_LE(m.replyPreview->size(), kMaxShownDetailBytes);
}

// The attachment token of any scalar type is appended to the base URL after /support/attachment/.
// edited counts only as a boolean, so the string "true" gives false. reply_from_user stays empty
// unless sent. A missing direction means the message is from the user, and direction out means it
// is not.
TEST(RecordsTest, SupportMessageRules) {
  SupportMessage m = SupportMessage::fromJson({{"id", 3},
                                               {"attachment_token", 42},
                                               {"edited", "true"},
                                               {"created_at", "2024-05-01T10:00:00"}},
                                              "https://b.example/api");
  EXPECT_EQ(m.attachmentUrl, "https://b.example/api/support/attachment/42");
  EXPECT_FALSE(m.edited);
  EXPECT_FALSE(m.replyFromUser.has_value());
  EXPECT_EQ(m.createdAt->toUTC(), utc(2024, 5, 1, 10));
  EXPECT_TRUE(m.fromUser());
  EXPECT_FALSE(SupportMessage::fromJson({{"id", 1}, {"direction", "out"}}, "b").fromUser());
  EXPECT_EQ(SupportMessage::fromJson({{"id", 1}, {"reply_from_user", false}}, "b").replyFromUser,
            false);
  // A token cannot walk the address out of the attachment folder.
  EXPECT_EQ(
      SupportMessage::fromJson({{"id", 1}, {"attachment_token", "../../x?y"}}, "b").attachmentUrl,
      "b/support/attachment/..%2F..%2Fx%3Fy");
}

// toJson keeps its keys in insertion order rather than sorting them, and it omits category when
// unset. Parsing the dumped text gives back an equal record with or without category.
TEST(RecordsTest, RoutingServiceRoundTrip) {
  RoutingService s{"yt", "YouTube", {"youtube.com"}, {"1.2.3.4"}, {"10.0.0.0/8"}, "video"};
  auto out = s.toJson();
  std::vector<std::string> keys;
  for (const auto& [k, v] : out.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "domains", "ips", "cidrs", "category"}));
  EXPECT_EQ(RoutingService::fromJson(json::parse(out.dump())), s);
  s.category.reset();
  EXPECT_FALSE(s.toJson().contains("category"));
  EXPECT_EQ(RoutingService::fromJson(json::parse(s.toJson().dump())), s);
}

// A timestamp without an offset is read as UTC. One with Z or an offset, written with or without a
// colon, is read as that instant: 10:00+03:00 is 07:00 UTC and 10:00-0130 is 11:30 UTC. A space
// separator, missing seconds and a date alone are accepted, and .123456 seconds keep 123
// milliseconds. Non-strings, invalid dates, null and absent input give nullopt.
TEST(ServerTimeTest, ZonelessIsUtcAndZonedIsTheInstant) {
  struct Case {
    std::optional<json> in;
    std::optional<QDateTime> utcOut;
  };
  std::vector<Case> cases = {
      {json("2024-05-01T10:00:00"), utc(2024, 5, 1, 10)},
      {json("2024-05-01T10:00:00+03:00"), utc(2024, 5, 1, 7)},
      {json("2024-05-01T10:00:00-0130"), utc(2024, 5, 1, 11, 30)},
      {json("2024-05-01T10:00:00Z"), utc(2024, 5, 1, 10)},
      {json("2024-05-01 10:00"), utc(2024, 5, 1, 10)},
      {json("2024-05-01T10:00:00.123456"), utc(2024, 5, 1, 10, 0, 0, 123)},
      {json("2024-05-01"), utc(2024, 5, 1)},
      {json("not a date"), std::nullopt},
      {json("2024-13-01T00:00:00"), std::nullopt},
      {json(12345), std::nullopt},
      {json(nullptr), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in ? c.in->dump() : "none");
    auto out = _parseServerTime(c.in);
    ASSERT_EQ(out.has_value(), c.utcOut.has_value());
    if (out) {
      // Every result is expressed in local time, and the comparison is made on its UTC instant.
      EXPECT_EQ(out->timeSpec(), Qt::LocalTime);
      EXPECT_EQ(out->toUTC(), *c.utcOut);
    }
  }
}

}  // namespace
}  // namespace kivo
