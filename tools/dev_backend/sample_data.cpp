// The sample accounts and servers, and the JSON forms of the records.

#include <algorithm>
#include <cmath>

#include "tools/dev_backend/internal.h"

namespace kivo::devbackend {
namespace {

using namespace std::chrono_literals;

// A 24-hour span used for the sample expiry offsets and for the days_left division.
constexpr auto kDay = std::chrono::hours(24);

struct AccountSeed {
  const char* login;
  const char* password;
  const char* description;
};

// Login, password and what the account shows; the order is the start-up banner's.
constexpr AccountSeed kSeeds[] = {
    {"active", "active123", "активная подписка (вход через Telegram)"},
    {"trial", "trial123", "пробный период заканчивается (остался 1 день)"},
    {"expired", "expired123", "подписка истекла, доступен бесплатный день"},
    {"nosub", "nosub123", "нет подписки и бесплатного дня (402)"},
    {"limit", "limit123", "достигнут лимит устройств (409)"},
    {"owner", "owner123", "владелец семейной подписки"},
    {"member", "member123", "участник семейной подписки"},
};

// The fixed indices 1 to 3 stay below nextDeviceIndex's start of 10, so sample devices never share
// addresses with devices added at run time.
DeviceRecord sampleDevice(const char* id, const char* name, const char* platform, int64_t index) {
  DeviceRecord d;
  d.deviceId = id;
  d.name = name;
  d.platform = platform;
  d.index = index;
  d.privateKey = randomBase64Key();
  return d;
}

}  // namespace

std::string DeviceRecord::ipv4() const {
  return "10.66." + std::to_string(index / 250) + "." + std::to_string(index % 250 + 2);
}

// The decimal value of index+2 is appended as text: index 10 gives "fd42:66::12".
std::string DeviceRecord::ipv6() const { return "fd42:66::" + std::to_string(index + 2); }

json DeviceRecord::toJson() const {
  return {{"device_id", deviceId}, {"name", name}, {"platform", platform}, {"ip", ipv4()}};
}

// An account with no expiry counts as active for as long as its status is "active".
bool AccountRecord::active(Clock::time_point now) const {
  return status == "active" && (!expire || *expire > now);
}

// An empty email becomes JSON null in both "email" and "recovery_email".
json AccountRecord::accountJson() const {
  json out = {{"tg_id", id},
              {"email", email.empty() ? json(nullptr) : json(email)},
              {"username", login},
              {"has_password", !password.empty()}};
  out["recovery_email"] = email.empty() ? json(nullptr) : json(email);
  return out;
}

json AccountRecord::subscriptionJson(Clock::time_point now) const {
  const bool isActive = active(now);
  // A still-"active" status with a passed expiry is reported as "expired". Other statuses such as
  // "new_user" pass through unchanged.
  json out = {{"status", isActive ? "active" : (status == "active" ? "expired" : status)},
              {"used_traffic", usedTraffic},
              {"is_family", isFamily},
              {"trial_available", trialAvailable},
              {"traffic_percent", 0}};
  out["tariff_id"] = tariffId ? json(*tariffId) : json(nullptr);
  out["expire"] = expire ? json(isoUtc(*expire)) : json(nullptr);
  if (expire) {
    // The fractional day count is rounded up while the account is active, so the trial sample's 5
    // hours (about 0.21 days) show as 1. An inactive account shows 0.
    const double days = std::chrono::duration<double>(*expire - now) / kDay;
    out["days_left"] = isActive ? static_cast<int64_t>(std::ceil(days)) : 0;
  } else {
    out["days_left"] = nullptr;
  }
  return out;
}

json ServerRecord::toJson() const {
  json out = {{"id", id}, {"name", name}, {"flag", flag}, {"slug", "srv-" + std::to_string(id)}};
  if (online) out["online"] = *online;
  if (level) out["level"] = *level;
  out["endpoint"] = "127.0.0.1";
  return out;
}

// The match is case-insensitive, against either the login or a non-empty email, skips removed
// accounts, and returns the first hit in insertion order.
AccountRecord* State::findAccount(const std::string& identifier) {
  const std::string wanted = lowerCase(identifier);
  for (auto& account : accounts) {
    if (account.removed) continue;
    if (lowerCase(account.login) == wanted ||
        (!account.email.empty() && lowerCase(account.email) == wanted)) {
      return &account;
    }
  }
  return nullptr;
}

AccountRecord* State::accountOfToken(const std::string& token) {
  auto it = tokens.find(token);
  // The token resolves through the login, so a token whose account was removed yields null.
  return it == tokens.end() ? nullptr : findAccount(it->second);
}

// The email is set only when the login contains '@'. The returned reference stays valid as more
// accounts are added, because accounts is a deque.
AccountRecord& State::addAccount(std::string login, std::string password) {
  AccountRecord a;
  a.id = nextId++;
  a.login = std::move(login);
  if (a.login.find('@') != std::string::npos) a.email = a.login;
  a.password = std::move(password);
  a.status = "new_user";
  accounts.push_back(std::move(a));
  return accounts.back();
}

ServerRecord* State::findServer(int64_t id) {
  for (auto& server : servers) {
    if (server.id == id) return &server;
  }
  return nullptr;
}

std::vector<SampleAccount> DevBackend::sampleAccounts() {
  std::vector<SampleAccount> out;
  for (const auto& seed : kSeeds) {
    out.push_back(
        {seed.login, std::string(seed.login) + "@kivo.test", seed.password, seed.description});
  }
  return out;
}

// Sample ids run from 100001 in seed order. usedTraffic is 3 GiB plus id*1024, so the first
// account has 3221225472 + 102401024 = 3323626496 bytes.
State sampleState(Clock::time_point now) {
  State state;
  int64_t id = 100001;
  for (const auto& sample : DevBackend::sampleAccounts()) {
    AccountRecord a;
    a.id = id++;
    a.login = sample.login;
    a.email = sample.email;
    a.password = sample.password;
    a.description = sample.description;
    a.usedTraffic = 3LL * 1024 * 1024 * 1024 + a.id * 1024;
    state.accounts.push_back(std::move(a));
  }
  // The sample logins are all present just above, so each lookup finds its account. active keeps
  // the default status "active" and expires in 24 days.
  auto& active = *state.findAccount("active");
  active.telegram = true;
  active.tariffId = "month";
  active.expire = now + 24 * kDay;

  auto& trial = *state.findAccount("trial");
  trial.tariffId = "trial";
  // The status stays the default "active" and 5 hours remain, so days_left reports 1.
  trial.expire = now + 5h;

  auto& expired = *state.findAccount("expired");
  // The "expired" status makes active() false, and trialAvailable selects the free-day 402 message
  // in awgMe.
  expired.status = "expired";
  expired.tariffId = "month";
  expired.expire = now - 3 * kDay;
  expired.trialAvailable = true;

  auto& nosub = *state.findAccount("nosub");
  // No expiry, status "new_user" and no trial give the plain 402 in awgMe.
  nosub.status = "new_user";
  nosub.usedTraffic = 0;

  auto& limit = *state.findAccount("limit");
  limit.tariffId = "year";
  limit.expire = now + 200 * kDay;
  // Three devices equal the default deviceLimit of 3, so any new device id gets 409.
  limit.devices = {sampleDevice("a1b2c3d4e5f60718293a4b5c6d7e8f90", "Ноутбук Анны", "windows", 1),
                   sampleDevice("0f1e2d3c4b5a69788796a5b4c3d2e1f0", "iPhone", "ios", 2),
                   sampleDevice("11112222333344445555666677778888", "Телевизор", "android", 3)};

  for (const char* login : {"owner", "member"}) {
    auto& family = *state.findAccount(login);
    family.tariffId = "family";
    family.isFamily = true;
    family.expire = now + 90 * kDay;
    family.familyId = 1;
  }
  // The owner's family: the owner, a member with an account and a labelled login slot.
  FamilyRecord family{1, "owner", "KIVO-FAM1", 5, {}};
  // Member ids come from the run-time counter, in the order owner, member, slot, matching "the
  // owner first".
  family.members.push_back({state.nextId++, "owner", std::nullopt, false});
  family.members.push_back({state.nextId++, "member", std::nullopt, false});
  // The slot gets an account of its own. Its login has no '@', so it has no email.
  AccountRecord& slot = state.addAccount("family-1-grandma", "slot1234");
  slot.status = "active";
  slot.tariffId = "family";
  slot.isFamily = true;
  slot.expire = now + 90 * kDay;
  slot.familyId = 1;
  family.members.push_back({state.nextId++, slot.login, "Бабушка", true});
  // Families are keyed by the same id the accounts carry in familyId.
  state.families[1] = family;
  // A full family of five, for the join error.
  FamilyRecord full{2, "", "KIVO-FULL", 5, {}};
  // Five members fill maxMembers of 5, so a join against this family fails.
  for (int i = 1; i <= 5; ++i) {
    AccountRecord& m = state.addAccount("full-family-" + std::to_string(i), "full1234");
    m.status = "active";
    m.isFamily = true;
    m.tariffId = "family";
    m.expire = now + 30 * kDay;
    m.familyId = 2;
    if (i == 1) full.ownerLogin = m.login;
    full.members.push_back({state.nextId++, m.login, std::nullopt, false});
  }
  state.families[2] = full;

  // Friends the active account invited, one in each state.
  for (auto [label, status] : {std::pair{"Ольга", "paid"}, std::pair{"Дмитрий", "active"},
                               std::pair{"friend@kivo.test", "pending"}}) {
    // The pending friend's login is its address, so addAccount also sets the email. The others get
    // "friend-" plus nextId read before addAccount raises it, so that login matches the new
    // account's id.
    AccountRecord& f = state.addAccount(std::string(label) == "friend@kivo.test"
                                            ? std::string(label)
                                            : "friend-" + std::to_string(state.nextId),
                                        "friend123");
    active.invited.push_back({f.id, label, status});
  }
  trial.proxyPassword = false;
  seedSupportChat(state, now);

  // Sample ids 1 to 4 use ports 51821 to 51824, and the fourth has no load data.
  state.servers = {
      {1, "Нидерланды — Амстердам", "🇳🇱", 132, "ok", randomBase64Key(), 51821},
      {2, "Германия — Франкфурт", "🇩🇪", 486, "medium", randomBase64Key(), 51822},
      {3, "Финляндия — Хельсинки", "🇫🇮", 941, "overloaded", randomBase64Key(), 51823},
      {4, "Казахстан — Алматы", "🇰🇿", std::nullopt, std::nullopt, randomBase64Key(), 51824},
  };
  return state;
}

}  // namespace kivo::devbackend
