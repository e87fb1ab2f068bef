/*
 * Turns JSON objects from the API into record structs and parses ISO-8601 timestamps. Each
 * fromJson builds a Reader over its object, which rejects a non-object and treats a missing or
 * null member as absent. A present value of the wrong type throws RecordTypeError naming the
 * record and the key. Fields are read with a fallback, as optional, or as required, and the
 * typeOnly checks validate a key without storing it. Time texts go through parseIso and then
 * toLocal: parseLocalDateTime reads a text without a zone as local time, while _parseServerTime
 * reads it as UTC.
 */
#include "app/core/api/records.h"

#include "app/core/format/format.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <limits>

#include "app/core/http/http_client.h"

namespace kivo {
namespace {

using nlohmann::json;

// Strips ASCII whitespace from both ends, so "  ab \n" becomes "ab". An all-blank text becomes
// empty.
std::string trimmed(const std::string& s) {
  const char* blanks = " \t\r\n\f\v";
  size_t start = s.find_first_not_of(blanks);
  if (start == std::string::npos) return {};
  size_t end = s.find_last_not_of(blanks);
  return s.substr(start, end - start + 1);
}

std::optional<std::string> nonEmptyTrimmed(std::optional<std::string> s) {
  if (!s) return std::nullopt;
  std::string t = trimmed(*s);
  if (t.empty()) return std::nullopt;
  return t;
}

// Uses the same blank test as nonEmptyTrimmed but returns the text untouched, so " x " stays " x
// ".
std::optional<std::string> nonBlankUntrimmed(std::optional<std::string> s) {
  if (!s || trimmed(*s).empty()) return std::nullopt;
  return s;
}

// Only an exactly empty text becomes absent; " " is kept.
std::optional<std::string> nonEmpty(std::string s) {
  if (s.empty()) return std::nullopt;
  return s;
}

// Reads the members of one JSON object by the lenient rules; every failure names the record and
// the key, never the value (which may be a password).
class Reader {
 public:
  // Keeps references to the object and the record name, so both must outlive the Reader. The empty
  // key makes the message "<Record>: expected an object".
  Reader(const json& object, const char* record) : _object(object), _record(record) {
    if (!object.is_object()) fail("", "an object");
  }

  const json* member(const char* key) const {
    auto it = _object.find(key);
    if (it == _object.end() || it->is_null()) return nullptr;
    return &*it;
  }

  // Accepts any non-null type and renders it with jsonTextForm, so 42 becomes "42" and true
  // becomes "true". Only a missing or null member yields the fallback.
  std::string textOr(const char* key, std::string fallback) const {
    const json* v = member(key);
    return v ? jsonTextForm(*v) : fallback;
  }

  // Strict: a present value must be a string.
  std::optional<std::string> optText(const char* key) const {
    const json* v = member(key);
    if (!v) return std::nullopt;
    if (!v->is_string()) fail(key, "a text");
    return v->get<std::string>();
  }

  std::string reqText(const char* key) const {
    auto v = optText(key);
    if (!v) fail(key, "a text");
    return *v;
  }

  std::optional<int64_t> optInt(const char* key) const {
    const json* v = member(key);
    if (!v) return std::nullopt;
    return toInteger(*v, key);
  }

  // The fallback covers only a missing or null member; a wrong type still throws.
  int64_t intOr(const char* key, int64_t fallback) const { return optInt(key).value_or(fallback); }

  int64_t reqInt(const char* key) const {
    auto v = optInt(key);
    if (!v) fail(key, "a number");
    return *v;
  }

  std::optional<bool> optFlag(const char* key) const {
    const json* v = member(key);
    if (!v) return std::nullopt;
    if (!v->is_boolean()) fail(key, "true or false");
    return v->get<bool>();
  }

  // A missing or null member gives false, and a non-boolean throws.
  bool flag(const char* key) const { return optFlag(key).value_or(false); }

  // Never throws: any non-boolean, null included, reads as false.
  bool trueOnly(const char* key) const {
    auto it = _object.find(key);
    return it != _object.end() && it->is_boolean() && it->get<bool>();
  }

  // A missing or null key gives an empty list. Each entry must be an object, and R::fromJson may
  // throw under its own record name.
  template <typename R>
  std::vector<R> list(const char* key) const {
    std::vector<R> out;
    for (const json& item : array(key)) {
      if (!item.is_object()) fail(key, "a list of objects");
      out.push_back(R::fromJson(item));
    }
    return out;
  }

  // Entries of any type are rendered with jsonTextForm, so ["a",1,null] gives "a", "1" and "null".
  std::vector<std::string> textList(const char* key) const {
    std::vector<std::string> out;
    for (const json& item : array(key)) out.push_back(jsonTextForm(item));
    return out;
  }

  // A present value must be text, but text that does not parse gives nullopt rather than an error.
  std::optional<QDateTime> localDateTime(const char* key) const {
    auto text = optText(key);
    if (!text) return std::nullopt;
    return parseLocalDateTime(*text);
  }

  void typeOnlyNumber(const char* key) const {
    const json* v = member(key);
    if (v && !v->is_number()) fail(key, "a number");
  }

  void typeOnlyText(const char* key) const {
    const json* v = member(key);
    if (v && !v->is_string()) fail(key, "a text");
  }

  void typeOnlyFlag(const char* key) const {
    const json* v = member(key);
    if (v && !v->is_boolean()) fail(key, "true or false");
  }

  // An unsigned integer above INT64_MAX is rejected. A float is truncated, so 7.9 gives 7 and -7.9
  // gives -7, while 1e19 fails as out of range. A string such as "7" fails as not a number.
  int64_t toInteger(const json& v, const char* key) const {
    if (v.is_number_integer()) {
      if (v.is_number_unsigned() &&
          v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        fail(key, "a number in range");
      }
      return v.get<int64_t>();
    }
    if (v.is_number_float()) {
      double d = std::trunc(v.get<double>());
      // Out-of-range values would make the conversion undefined.
      if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18) fail(key, "a number in range");
      return static_cast<int64_t>(d);
    }
    fail(key, "a number");
  }

  // The message names only the record and key, such as "Account.tg_id: expected a number". An
  // empty key leaves just the record name.
  [[noreturn]] void fail(const char* key, const char* expected) const {
    std::string where = _record;
    if (*key) where += std::string(".") + key;
    throw RecordTypeError(where + ": expected " + expected);
  }

 private:
  // A missing or null key returns the shared static empty array, so callers iterate over nothing.
  const json& array(const char* key) const {
    static const json empty = json::array();
    const json* v = member(key);
    if (!v) return empty;
    if (!v->is_array()) fail(key, "a list");
    return *v;
  }

  const json& _object;
  const char* _record;
};

struct ParsedTime {
  QDate date;
  QTime time;
  // Stays empty when the text carries no zone, and toLocal then applies the caller's default.
  std::optional<int> offsetSeconds;  // none: no zone designator
};

// The date is required and the time optional, separated by T, t or a space. Seconds, and a
// fraction after '.' or ',' of up to nine digits, are optional. After optional whitespace comes Z,
// z or ±HH with an optional [:]MM. The year may have 4 to 6 digits and a sign.
std::optional<ParsedTime> parseIso(const std::string& text) {
  static const QRegularExpression pattern(QStringLiteral(
      R"(^([+-]?\d{4,6})-(\d{2})-(\d{2})(?:[Tt ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?)?)"
      R"(\s*(?:([Zz])|([+-])(\d{2})(?::?(\d{2}))?)?$)"));
  auto m = pattern.match(QString::fromStdString(text));
  if (!m.hasMatch()) return std::nullopt;
  ParsedTime out;
  out.date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  // QDate rejects values such as month 13, or day 31 in a 30-day month.
  if (!out.date.isValid()) return std::nullopt;
  int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
  int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
  int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
  // Only the first three digits are taken, padded on the right, so ".5" gives 500 ms, ".12" gives
  // 120 ms, and ".123456" gives 123 ms; further digits are dropped, not rounded.
  int ms = m.captured(7).isEmpty() ? 0 : m.captured(7).left(3).leftJustified(3, u'0').toInt();
  out.time = QTime(hour, minute, second, ms);
  // QTime rejects hour 24, minute 60 or second 60.
  if (!out.time.isValid()) return std::nullopt;
  if (!m.captured(8).isEmpty()) {
    out.offsetSeconds = 0;
  } else if (!m.captured(9).isEmpty()) {
    int hours = m.captured(10).toInt();
    int minutes = m.captured(11).isEmpty() ? 0 : m.captured(11).toInt();
    if (hours > 23 || minutes > 59) return std::nullopt;
    int sign = m.captured(9) == QLatin1String("-") ? -1 : 1;
    // For example, "+05:30" gives 19800 seconds and "-03" gives -10800.
    out.offsetSeconds = sign * (hours * 3600 + minutes * 60);
  }
  return out;
}

// A zone offset builds a fixed-offset QTimeZone, and otherwise withoutZone is applied. The result
// is converted to local time, and an invalid combination gives nullopt.
std::optional<QDateTime> toLocal(const ParsedTime& p, Qt::TimeSpec withoutZone) {
  QDateTime dt;
  if (p.offsetSeconds) {
    dt = QDateTime(p.date, p.time, QTimeZone(*p.offsetSeconds));
  } else {
    dt = QDateTime(p.date, p.time, withoutZone);
  }
  if (!dt.isValid()) return std::nullopt;
  return dt.toLocalTime();
}

}  // namespace

// A string is returned without quotes, and any other value is dumped compactly, so 1.5 gives
// "1.5". Invalid UTF-8 is replaced rather than thrown.
std::string jsonTextForm(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<QDateTime> parseLocalDateTime(const std::string& text) {
  auto parsed = parseIso(text);
  if (!parsed) return std::nullopt;
  return toLocal(*parsed, Qt::LocalTime);
}

// Non-string values are dumped first and then fail the pattern; for example, 12 becomes "12",
// which gives nullopt.
std::optional<QDateTime> _parseServerTime(const std::optional<json>& value) {
  if (!value || value->is_null()) return std::nullopt;
  auto parsed = parseIso(jsonTextForm(*value));
  if (!parsed) return std::nullopt;
  return toLocal(*parsed, Qt::UTC);
}

// A missing status reads as "new_user". data_limit, subscription_url and traffic_percent are only
// type-checked.
Subscription Subscription::fromJson(const json& j) {
  Reader r(j, "Subscription");
  Subscription s;
  s.status = r.optText("status").value_or("new_user");
  s.usedTraffic = r.intOr("used_traffic", 0);
  s.expire = r.localDateTime("expire");
  s.daysLeft = r.optInt("days_left");
  s.tariffId = r.optText("tariff_id");
  s.isFamily = r.flag("is_family");
  s.trialAvailable = r.flag("trial_available");
  r.typeOnlyNumber("data_limit");
  r.typeOnlyText("subscription_url");
  r.typeOnlyNumber("traffic_percent");
  return s;
}

Account Account::fromJson(const json& j) {
  Reader r(j, "Account");
  Account a;
  a.tgId = r.reqInt("tg_id");
  a.email = r.optText("email");
  a.username = r.optText("username");
  r.typeOnlyFlag("has_password");
  r.typeOnlyText("recovery_email");
  return a;
}

AwgConfig AwgConfig::fromJson(const json& j) {
  Reader r(j, "AwgConfig");
  AwgConfig c;
  c.conf = r.textOr("conf", "");
  c.endpoint = r.textOr("endpoint", "");
  c.ip = r.textOr("ip", "");
  r.typeOnlyNumber("server_id");
  return c;
}

// A blank or missing endpoint becomes absent; any other endpoint is stored trimmed.
AwgServer AwgServer::fromJson(const json& j) {
  Reader r(j, "AwgServer");
  AwgServer s;
  s.id = r.reqInt("id");
  s.name = r.textOr("name", "");
  s.flag = r.textOr("flag", "");
  s.online = r.optInt("online");
  s.level = r.textOr("level", "unknown");
  s.endpoint = nonEmptyTrimmed(r.optText("endpoint"));
  return s;
}

AwgDevice AwgDevice::fromJson(const json& j) {
  Reader r(j, "AwgDevice");
  AwgDevice d;
  d.deviceId = r.textOr("device_id", "");
  d.name = r.textOr("name", "Устройство");
  d.platform = r.textOr("platform", "unknown");
  d.ip = r.textOr("ip", "");
  return d;
}

// Title and body are clipped to their byte limits. Empty image_url, kind and action_url become
// absent, and an empty created_at fails to parse and leaves createdAt empty.
NewsItem NewsItem::fromJson(const json& j) {
  Reader r(j, "NewsItem");
  NewsItem n;
  n.id = r.reqInt("id");
  n.title = clipUtf8(r.textOr("title", ""), kMaxShownDetailBytes);
  n.body = clipUtf8(r.textOr("body", ""), kMaxShownMessageBytes);
  n.color = r.textOr("color", "blue");
  n.imageUrl = nonEmpty(r.textOr("image_url", ""));
  n.createdAt = parseLocalDateTime(r.textOr("created_at", ""));
  n.kind = nonEmpty(r.textOr("kind", ""));
  n.actionUrl = nonEmpty(r.textOr("action_url", ""));
  return n;
}

// sha256, sig and notes are absent when blank but kept untrimmed otherwise. A missing versionCode
// reads as 0.
LatestApp LatestApp::fromJson(const json& j) {
  Reader r(j, "LatestApp");
  LatestApp a;
  a.version = r.textOr("version", "");
  a.versionCode = r.intOr("versionCode", 0);
  a.url = r.textOr("url", "");
  a.sha256 = nonBlankUntrimmed(r.optText("sha256"));
  a.sig = nonBlankUntrimmed(r.optText("sig"));
  a.notes = nonBlankUntrimmed(r.optText("notes"));
  r.typeOnlyText("testflight_url");
  return a;
}

RoutingService RoutingService::fromJson(const json& j) {
  Reader r(j, "RoutingService");
  RoutingService s;
  s.id = r.reqText("id");
  s.name = r.reqText("name");
  s.domains = r.textList("domains");
  s.ips = r.textList("ips");
  s.cidrs = r.textList("cidrs");
  s.category = nonEmptyTrimmed(r.optText("category"));
  return s;
}

// Writes the keys in a fixed order and leaves category out when absent, so fromJson reads the
// result back the same way.
nlohmann::ordered_json RoutingService::toJson() const {
  nlohmann::ordered_json out;
  out["id"] = id;
  out["name"] = name;
  out["domains"] = domains;
  out["ips"] = ips;
  out["cidrs"] = cidrs;
  if (category) out["category"] = *category;
  return out;
}

Tariff Tariff::fromJson(const json& j) {
  Reader r(j, "Tariff");
  Tariff t;
  t.id = r.reqText("id");
  t.name = r.reqText("name");
  t.price = r.reqInt("price");
  t.durationDays = r.reqInt("duration_days");
  t.description = r.optText("description").value_or("");
  t.isTrial = r.flag("is_trial");
  t.isFamily = r.flag("is_family");
  return t;
}

PaymentCreate PaymentCreate::fromJson(const json& j) {
  Reader r(j, "PaymentCreate");
  PaymentCreate p;
  p.invoiceId = r.reqText("invoice_id");
  p.paymentUrl = r.reqText("payment_url");
  p.amount = r.intOr("amount", 0);
  p.tariffName = r.optText("tariff_name").value_or("");
  return p;
}

PromoValidation PromoValidation::fromJson(const json& j) {
  Reader r(j, "PromoValidation");
  return PromoValidation(r.flag("valid"), r.intOr("discount_percent", 0), r.optText("description"),
                         r.optText("error"));
}

// The label is used only when non-empty. A username is returned even when empty, and only without
// either does the fixed fallback text appear.
std::string FamilyMember::displayName() const {
  if (label && !label->empty()) return *label;
  if (username) return *username;
  return "Участник";
}

FamilyMember FamilyMember::fromJson(const json& j) {
  Reader r(j, "FamilyMember");
  FamilyMember m;
  m.userId = r.reqInt("user_id");
  m.isOwner = r.flag("is_owner");
  m.id = r.optInt("id");
  m.username = r.optText("username");
  m.label = r.optText("label");
  m.isSlot = r.flag("is_slot");
  return m;
}

FamilyInfo FamilyInfo::fromJson(const json& j) {
  Reader r(j, "FamilyInfo");
  FamilyInfo f;
  // The value is discarded; the read only enforces that "id" is present and numeric.
  r.reqInt("id");
  f.ownerUserId = r.reqInt("owner_user_id");
  f.inviteCode = r.reqText("invite_code");
  // A missing max_members reads as 5.
  f.maxMembers = r.intOr("max_members", 5);
  f.memberCount = r.intOr("member_count", 0);
  f.members = r.list<FamilyMember>("members");
  f.expire = r.localDateTime("expire");
  return f;
}

FamilySlotCredentials FamilySlotCredentials::fromJson(const json& j) {
  Reader r(j, "FamilySlotCredentials");
  FamilySlotCredentials c;
  c.login = r.optText("login").value_or("");
  c.password = r.optText("password");
  c.memberId = r.optInt("member_id");
  c.label = r.optText("label");
  return c;
}

InviteCredentials InviteCredentials::fromJson(const json& j) {
  Reader r(j, "InviteCredentials");
  InviteCredentials c;
  // Lenient: any non-null type is rendered as text, and a missing value gives an empty text.
  c.login = r.textOr("login", "");
  c.password = r.textOr("password", "");
  c.bonusDays = r.intOr("bonus_days", 0);
  return c;
}

InvitedFriend InvitedFriend::fromJson(const json& j) {
  Reader r(j, "InvitedFriend");
  InvitedFriend f;
  f.userId = r.intOr("user_id", 0);
  f.label = r.textOr("label", "Друг");
  f.status = r.textOr("status", "pending");
  return f;
}

ReferralOverview ReferralOverview::fromJson(const json& j) {
  Reader r(j, "ReferralOverview");
  ReferralOverview o;
  o.referralCode = r.textOr("referral_code", "");
  o.link = r.textOr("link", "");
  o.bonusDays = r.intOr("bonus_days", 0);
  o.invitedCount = r.intOr("invited_count", 0);
  o.convertedCount = r.intOr("converted_count", 0);
  o.daysEarned = r.intOr("days_earned", 0);
  o.invited = r.list<InvitedFriend>("invited");
  return o;
}

// created_at is read as server time, so a text without a zone counts as UTC; an unparsable value
// gives no time. edited and read_by_admin are true only for a boolean true. reply_to_id is only
// type-checked.
SupportMessage SupportMessage::fromJson(const json& j, const std::string& apiBaseUrl) {
  Reader r(j, "SupportMessage");
  SupportMessage m;
  m.id = r.reqInt("id");
  m.direction = r.textOr("direction", "in");
  m.body = clipUtf8(r.textOr("body", ""), kMaxShownMessageBytes);
  const json* created = r.member("created_at");
  m.createdAt = created ? _parseServerTime(*created) : std::nullopt;
  m.edited = r.trueOnly("edited");
  r.typeOnlyNumber("reply_to_id");
  m.replyPreview = r.optText("reply_preview");
  if (m.replyPreview) m.replyPreview = clipUtf8(*m.replyPreview, kMaxShownDetailBytes);
  m.replyFromUser = r.optFlag("reply_from_user");
  // The token may be of any JSON type and is rendered with jsonTextForm before it is escaped.
  if (const json* token = r.member("attachment_token")) {
    // Encoded as one path segment: the token must not steer the address elsewhere.
    m.attachmentUrl =
        apiBaseUrl + "/support/attachment/" + http::pathSegment(jsonTextForm(*token)).toStdString();
  }
  m.readByAdmin = r.trueOnly("read_by_admin");
  return m;
}

ProxyNode ProxyNode::fromJson(const json& j) {
  Reader r(j, "ProxyNode");
  ProxyNode n;
  n.name = r.textOr("name", "");
  n.flag = r.textOr("flag", "");
  return n;
}

ProxyAccess ProxyAccess::fromJson(const json& j) {
  Reader r(j, "ProxyAccess");
  ProxyAccess a;
  // Lenient: a missing or non-boolean "active" reads as inactive.
  a.active = r.trueOnly("active");
  a.login = r.optText("login");
  a.password = r.optText("password");
  a.nodes = r.list<ProxyNode>("nodes");
  return a;
}

}  // namespace kivo
