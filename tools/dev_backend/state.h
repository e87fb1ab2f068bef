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

struct State {
  std::vector<AccountRecord> accounts;
  std::vector<ServerRecord> servers;
  std::map<std::string, std::string> tokens;  // token → login
  std::map<std::string, PendingSignIn> signIns;
  std::map<std::string, std::string> codes;       // password reset: lower-case identifier → code
  std::map<std::string, std::string> emailCodes;  // e-mail change: lower-case address → code
  std::map<std::string, std::deque<Clock::time_point>> failedLogins;
  std::optional<int64_t> lastConfiguredServer;
  int64_t nextDeviceIndex = 10;

  AccountRecord* findAccount(const std::string& identifier);
  AccountRecord* accountOfToken(const std::string& token);
  ServerRecord* findServer(int64_t id);
};

// A fresh start's data, dated from `now`.
State sampleState(Clock::time_point now);

}  // namespace kivo::devbackend
