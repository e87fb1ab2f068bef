#pragma once

// What the dev backend remembers: sample accounts with their subscriptions and devices,
// sessions, pending sign-ins and codes. Plain data; Impl::mutex guards it.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kivo::devbackend {

using Clock = std::chrono::system_clock;

struct DeviceRecord {
  std::string deviceId;
  std::string name;
  std::string platform;
  int64_t index = 0;  // picks the tunnel addresses
  std::string privateKey;
  std::optional<std::string> appVersion;
  std::optional<Clock::time_point> lastHeartbeat;

  std::string ipv4() const;
  std::string ipv6() const;
  nlohmann::json toJson() const;
};

struct InvitedRecord {
  int64_t userId = 0;
  std::string label;
  std::string status;  // "paid", "active" or "pending"
};

struct AccountRecord {
  int64_t id = 0;  // also the "tg_id"
  std::string login;
  std::string email;
  std::string password;
  std::string description;
  bool telegram = false;  // password reset codes go to Telegram
  std::string status = "active";
  std::optional<std::string> tariffId;
  std::optional<Clock::time_point> expire;
  bool trialAvailable = false;
  bool isFamily = false;
  int64_t usedTraffic = 0;
  int64_t deviceLimit = 3;
  std::vector<DeviceRecord> devices;
  std::optional<int64_t> familyId;
  std::vector<InvitedRecord> invited;
  std::deque<Clock::time_point> invites;  // when this account invited someone
  bool proxyPassword = true;              // the web proxy shows a password
  bool removed = false;

  bool active(Clock::time_point now) const;
  nlohmann::json accountJson() const;
  nlohmann::json subscriptionJson(Clock::time_point now) const;
};

struct ServerRecord {
  int64_t id = 0;
  std::string name;
  std::string flag;
  std::optional<int64_t> online;
  std::optional<std::string> level;
  std::string serverKey;  // the peer's public key
  int tunnelPort = 0;

  nlohmann::json toJson() const;
};

struct PendingSignIn {
  std::string kind;  // "oauth", "tg" or "tv"
  std::optional<std::string> login;
  bool rejected = false;
  bool handedOut = false;
};

struct FamilyMemberRecord {
  int64_t id = 0;
  std::string login;  // the member's account (slots get one of their own)
  std::optional<std::string> label;
  bool slot = false;
};

struct FamilyRecord {
  int64_t id = 0;
  std::string ownerLogin;
  std::string inviteCode;
  int64_t maxMembers = 5;
  std::vector<FamilyMemberRecord> members;  // the owner first
};

struct PaymentRecord {
  std::string invoiceId;
  std::string login;
  std::string tariffId;
  int64_t amount = 0;
  std::string status = "pending";  // "pending", "succeeded" or "canceled"
  bool activated = false;
};

struct SupportMessageRecord {
  int64_t id = 0;
  std::string direction;  // "in" from the user, "out" from support
  std::string body;
  Clock::time_point createdAt;
  bool edited = false;
  std::optional<int64_t> replyToId;
  std::optional<std::string> attachmentToken;
  bool readByAdmin = false;
  bool readByUser = false;
};

struct OperatorReply {
  Clock::time_point due;
  std::string body;
  std::optional<int64_t> replyToId;
};

struct ChatRecord {
  std::vector<SupportMessageRecord> messages;
  std::deque<OperatorReply> pending;  // the operator is typing while one is due
  std::optional<Clock::time_point> userTypedAt;
  size_t answered = 0;  // picks the next scripted answer
};

struct AttachmentRecord {
  std::string contentType;
  std::string bytes;
  std::string token;
};

struct State {
  // A deque, so records keep their addresses as accounts are added; removed ones stay, marked.
  std::deque<AccountRecord> accounts;
  std::vector<ServerRecord> servers;
  std::map<std::string, std::string> tokens;  // token → login
  std::map<std::string, PendingSignIn> signIns;
  std::map<std::string, std::string> codes;       // password reset: lower-case identifier → code
  std::map<std::string, std::string> emailCodes;  // e-mail change: lower-case address → code
  std::map<std::string, std::deque<Clock::time_point>> failedLogins;
  std::optional<int64_t> lastConfiguredServer;
  std::map<std::string, PaymentRecord> payments;
  std::map<int64_t, FamilyRecord> families;
  std::map<std::string, ChatRecord> chats;  // by login
  std::map<int64_t, AttachmentRecord> attachments;
  int64_t nextMessageId = 1;
  int64_t nextAttachmentId = 1;
  int64_t nextId = 200001;  // accounts made at run time, family members

  AccountRecord& addAccount(std::string login, std::string password);
  int64_t nextDeviceIndex = 10;

  AccountRecord* findAccount(const std::string& identifier);
  AccountRecord* accountOfToken(const std::string& token);
  ServerRecord* findServer(int64_t id);
};

// A fresh start's data, dated from `now`.
State sampleState(Clock::time_point now);
// The sample support conversation of the active account.
void seedSupportChat(State& state, Clock::time_point now);

}  // namespace kivo::devbackend
