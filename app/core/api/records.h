#pragma once

// The backend's records, parsed leniently from JSON objects: a missing or null member takes its
// default, a member of the wrong JSON type fails the whole parse with RecordTypeError. Records are
// values set once by fromJson; nothing in the module changes them afterwards.

#include <QDateTime>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kivo {

// A backend answer that does not have the shape a record needs.
class RecordTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Subscription {
  std::string status = "new_user";
  int64_t usedTraffic = 0;
  std::optional<QDateTime> expire;
  std::optional<int64_t> daysLeft;
  std::optional<std::string> tariffId;
  bool isFamily = false;
  bool trialAvailable = false;

  bool isActive() const { return status == "active"; }
  static Subscription fromJson(const nlohmann::json& json);
};

struct Account {
  int64_t tgId = 0;
  std::optional<std::string> email;
  std::optional<std::string> username;

  static Account fromJson(const nlohmann::json& json);
};

struct AwgConfig {
  std::string conf;
  std::string endpoint;
  std::string ip;

  static AwgConfig fromJson(const nlohmann::json& json);
};

struct AwgServer {
  int64_t id = 0;
  std::string name;
  std::string flag;
  std::optional<int64_t> online;
  std::string level = "unknown";
  std::optional<std::string> endpoint;

  static AwgServer fromJson(const nlohmann::json& json);
};

struct AwgDevice {
  std::string deviceId;
  std::string name = "Устройство";
  std::string platform = "unknown";
  std::string ip;

  static AwgDevice fromJson(const nlohmann::json& json);
  bool operator==(const AwgDevice&) const = default;
};

struct NewsItem {
  int64_t id = 0;
  std::string title;
  std::string body;
  std::string color = "blue";
  std::optional<std::string> imageUrl;
  std::optional<QDateTime> createdAt;
  std::optional<std::string> kind;
  std::optional<std::string> actionUrl;

  bool isUpdate() const { return kind == "update"; }
  static NewsItem fromJson(const nlohmann::json& json);
};

struct LatestApp {
  std::string version;
  int64_t versionCode = 0;
  std::string url;
  std::optional<std::string> sha256;
  std::optional<std::string> sig;
  std::optional<std::string> notes;

  static LatestApp fromJson(const nlohmann::json& json);
};

struct RoutingService {
  std::string id;
  std::string name;
  std::vector<std::string> domains;
  std::vector<std::string> ips;
  std::vector<std::string> cidrs;
  std::optional<std::string> category;

  static RoutingService fromJson(const nlohmann::json& json);
  nlohmann::ordered_json toJson() const;
  bool operator==(const RoutingService&) const = default;
};

struct Tariff {
  std::string id;
  std::string name;
  int64_t price = 0;
  int64_t durationDays = 0;
  std::string description;
  bool isTrial = false;
  bool isFamily = false;

  static Tariff fromJson(const nlohmann::json& json);
};

struct PaymentCreate {
  std::string invoiceId;
  std::string paymentUrl;
  int64_t amount = 0;
  std::string tariffName;

  static PaymentCreate fromJson(const nlohmann::json& json);
};

struct PromoValidation {
  bool valid = false;
  int64_t discountPercent = 0;
  std::optional<std::string> description;
  std::optional<std::string> error;

  PromoValidation() = default;
  PromoValidation(bool valid, int64_t discountPercent, std::optional<std::string> description,
                  std::optional<std::string> error)
      : valid(valid),
        discountPercent(discountPercent),
        description(std::move(description)),
        error(std::move(error)) {}
  static PromoValidation fromJson(const nlohmann::json& json);
};

struct FamilyMember {
  int64_t userId = 0;
  bool isOwner = false;
  std::optional<int64_t> id;
  std::optional<std::string> username;
  std::optional<std::string> label;
  bool isSlot = false;

  std::string displayName() const;
  static FamilyMember fromJson(const nlohmann::json& json);
};

struct FamilyInfo {
  int64_t ownerUserId = 0;
  std::string inviteCode;
  int64_t maxMembers = 5;
  int64_t memberCount = 0;
  std::vector<FamilyMember> members;
  std::optional<QDateTime> expire;

  static FamilyInfo fromJson(const nlohmann::json& json);
};

struct FamilySlotCredentials {
  std::string login;
  std::optional<std::string> password;
  std::optional<int64_t> memberId;
  std::optional<std::string> label;

  static FamilySlotCredentials fromJson(const nlohmann::json& json);
};

struct InviteCredentials {
  std::string login;
  std::string password;
  int64_t bonusDays = 0;

  static InviteCredentials fromJson(const nlohmann::json& json);
};

struct InvitedFriend {
  int64_t userId = 0;
  std::string label = "Друг";
  std::string status = "pending";

  static InvitedFriend fromJson(const nlohmann::json& json);
};

struct ReferralOverview {
  std::string referralCode;
  std::string link;
  int64_t bonusDays = 0;
  int64_t invitedCount = 0;
  int64_t convertedCount = 0;
  int64_t daysEarned = 0;
  std::vector<InvitedFriend> invited;

  static ReferralOverview fromJson(const nlohmann::json& json);
};

struct SupportMessage {
  int64_t id = 0;
  std::string direction = "in";
  std::string body;
  std::optional<QDateTime> createdAt;
  bool edited = false;
  std::optional<std::string> replyPreview;
  std::optional<bool> replyFromUser;
  std::optional<std::string> attachmentUrl;
  bool readByAdmin = false;

  bool fromUser() const { return direction == "in"; }
  // `apiBaseUrl` is the chosen endpoint followed by "/api".
  static SupportMessage fromJson(const nlohmann::json& json, const std::string& apiBaseUrl);
};

struct ProxyNode {
  std::string name;
  std::string flag;

  static ProxyNode fromJson(const nlohmann::json& json);
};

struct ProxyAccess {
  bool active = false;
  std::optional<std::string> login;
  std::optional<std::string> password;
  std::vector<ProxyNode> nodes;

  static ProxyAccess fromJson(const nlohmann::json& json);
};

// ISO 8601 date or date-time ("T" or a blank before the time, optional seconds and fraction,
// optional "Z" or ±hh[:mm]). A text without zone is local time; with one, the instant it names
// converted to local time. None when it does not parse.
std::optional<QDateTime> parseLocalDateTime(const std::string& text);

// Server times of the support chat: as above, but a text without zone is read as UTC.
std::optional<QDateTime> _parseServerTime(const std::optional<nlohmann::json>& value);

// The text form of a JSON value: a text itself, a number in decimal, true and false as words.
std::string jsonTextForm(const nlohmann::json& value);

}  // namespace kivo
