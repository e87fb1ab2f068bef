// Servers, tunnel configurations, devices and the heartbeat.

#include "tools/dev_backend/internal.h"

namespace kivo::devbackend {
namespace {

// A configuration in the shape the servers hand out: both address families, a full tunnel and
// an IPv4 DNS literal, so the client's IPv6 strip and split rewrite have work to do. The
// endpoint is local: nothing listens there, the tunnel stand-in carries no traffic.
std::string configurationText(const DeviceRecord& device, const ServerRecord& server) {
  return "[Interface]\n"
         "PrivateKey = " +
         device.privateKey +
         "\n"
         "Address = " +
         device.ipv4() + "/32, " + device.ipv6() +
         "/128\n"
         "DNS = 1.1.1.1, 2606:4700:4700::1111\n"
         "MTU = 1280\n"
         "Jc = 4\nJmin = 40\nJmax = 70\nS1 = 0\nS2 = 0\n"
         "H1 = 1\nH2 = 2\nH3 = 3\nH4 = 4\n"
         "\n[Peer]\n"
         "PublicKey = " +
         server.serverKey +
         "\n"
         "AllowedIPs = 0.0.0.0/0, ::/0\n"
         "Endpoint = 127.0.0.1:" +
         std::to_string(server.tunnelPort) +
         "\n"
         "PersistentKeepalive = 25\n";
}

// The checks run in a fixed order: subscription, then device id, then server, then device lookup
// or creation. An inactive account gets 402 even with a bad server_id, and nothing is recorded
// until every check has passed.
Reply awgMe(Impl& impl, Call& call) {
  AccountRecord& account = *call.account;
  // active() needs status "active" and either no expiry or one later than now. The 402 text offers
  // the free day only when trialAvailable is set.
  if (!account.active(Clock::now())) {
    return detailReply(402, account.trialAvailable
                                ? "Подписка закончилась. Вам доступен бесплатный день."
                                : "Нужна активная подписка");
  }
  const std::string deviceId = call.query("device_id");
  if (deviceId.empty()) return detailReply(422, "Не указано устройство");
  // Without server_id the first listed server is used.
  ServerRecord* server = &impl.state.servers.front();
  if (call.hasQuery("server_id")) {
    // std::stoll throws on text that is not a number or is out of range. That case is caught and
    // turned into the same 404 as an unknown id, so "abc" answers 404.
    try {
      server = impl.state.findServer(std::stoll(call.query("server_id")));
    } catch (const std::exception&) {
      server = nullptr;
    }
    if (!server) return detailReply(404, "Сервер не найден");
  }
  DeviceRecord* device = nullptr;
  // The whole list is scanned and the last match wins.
  for (auto& d : account.devices) {
    if (d.deviceId == deviceId) device = &d;
  }
  if (!device) {
    // The limit applies only to a device id the account does not already have. On the "limit"
    // sample (3 devices, limit 3), a fourth id gets 409 with the device list, while one of the
    // three known ids still gets 200.
    if (static_cast<int64_t>(account.devices.size()) >= account.deviceLimit) {
      json devices = json::array();
      for (const auto& d : account.devices) devices.push_back(d.toJson());
      return jsonReply(409, {{"detail",
                              {{"message", "Достигнут лимит устройств"},
                               {"devices", devices},
                               {"limit", account.deviceLimit}}}});
    }
    DeviceRecord added;
    added.deviceId = deviceId;
    // The index comes from a state-wide counter, not a per-account one, so tunnel addresses differ
    // across accounts. Deleting a device never returns its index.
    added.index = impl.state.nextDeviceIndex++;
    added.privateKey = randomBase64Key();
    account.devices.push_back(std::move(added));
    // The pointer is taken after push_back, which may move the elements.
    device = &account.devices.back();
  }
  // Name and platform fall back to defaults on every call that omits them, while a missing
  // app_version leaves the stored one as it was.
  device->name = call.hasQuery("name") ? call.query("name") : "Устройство";
  device->platform = call.hasQuery("platform") ? call.query("platform") : "unknown";
  if (call.hasQuery("app_version")) device->appVersion = call.query("app_version");
  // /generate_204 looks up this id to replay the failures set for the server whose configuration
  // was handed out last.
  impl.state.lastConfiguredServer = server->id;
  return jsonReply(200, {{"conf", configurationText(*device, *server)},
                         {"endpoint", "127.0.0.1:" + std::to_string(server->tunnelPort)},
                         {"ip", device->ipv4()},
                         {"server_id", server->id}});
}

// Generated servers after the samples up to the "server_count" switch, with loads of every kind.
void fillServerList(Impl& impl) {
  static constexpr const char* kFlags[] = {"🇳🇱", "🇩🇪", "🇫🇮", "🇰🇿", "🇺🇸", "🇯🇵", "🇹🇷", "🇬🇪"};
  static constexpr const char* kLevels[] = {"ok", "medium", "overloaded"};
  // A count no larger than the current list adds nothing, because the loop never starts.
  const int64_t wanted = impl.switches.value("server_count", int64_t{0});
  auto& servers = impl.state.servers;
  // Counting from the current size appends only the missing servers and never removes any. With 4
  // samples and a count of 6, n runs 5 and 6, giving ids 1005 and 1006; lowering the count later
  // leaves them in place.
  for (int64_t n = static_cast<int64_t>(servers.size()) + 1; n <= wanted; ++n) {
    ServerRecord s;
    s.id = 1000 + n;
    s.name = "Сервер " + std::to_string(n);
    s.flag = kFlags[n % 8];
    // Every fifth generated server has no load data, like the last sample. n=6 gets online
    // (6*37)%400 = 222 and level kLevels[0], "ok".
    if (n % 5 != 0) {
      s.online = (n * 37) % 400;
      s.level = kLevels[n % 3];
    }
    s.serverKey = randomBase64Key();
    // n=5 gives port 52005; ports repeat once n passes 1000.
    s.tunnelPort = 52000 + static_cast<int>(n % 1000);
    servers.push_back(std::move(s));
  }
}

}  // namespace

void addVpnRoutes(Impl& impl) {
  impl.add("GET", "/api/awg/servers", Access::account, [](Impl& impl, Call&) {
    // The list is grown to the current switch value on every request, so changing server_count
    // takes effect on the next fetch.
    fillServerList(impl);
    json servers = json::array();
    for (const auto& s : impl.state.servers) servers.push_back(s.toJson());
    return jsonReply(200, {{"servers", servers}});
  });

  impl.add("GET", "/api/awg/me", Access::account, awgMe);

  impl.add("POST", "/api/awg/heartbeat", Access::account, [](Impl&, Call& call) {
    // Only the calling account's devices are searched, so another account's device id answers 404.
    for (auto& d : call.account->devices) {
      if (d.deviceId != call.query("device_id")) continue;
      d.lastHeartbeat = Clock::now();
      if (call.hasQuery("app_version")) d.appVersion = call.query("app_version");
      return jsonReply(200, {{"ok", true}});
    }
    return detailReply(404, "Устройство не найдено");
  });

  impl.add("GET", "/api/awg/devices", Access::account, [](Impl&, Call& call) {
    json devices = json::array();
    for (const auto& d : call.account->devices) devices.push_back(d.toJson());
    return jsonReply(200, {{"devices", devices}, {"limit", call.account->deviceLimit}});
  });

  impl.add("DELETE", "/api/awg/devices/{id}", Access::account, [](Impl&, Call& call) {
    auto& devices = call.account->devices;
    for (auto it = devices.begin(); it != devices.end(); ++it) {
      if (it->deviceId != call.params[0]) continue;
      // The handler returns right after erase, so the invalidated iterator is never advanced. The
      // removed device's index is not reused.
      devices.erase(it);
      return jsonReply(200, {{"ok", true}});
    }
    return detailReply(404, "Устройство не найдено");
  });

  // The connectivity check's stand-in; failures follow the server of the latest configuration.
  impl.add("GET", "/generate_204", Access::open, [](Impl& impl, Call&) {
    // With no configuration handed out yet, or no failure set for that server, the answer is a
    // plain 204.
    if (impl.state.lastConfiguredServer) {
      auto it = impl.connectivityFailures.find(*impl.state.lastConfiguredServer);
      if (it != impl.connectivityFailures.end()) {
        // A set status gives an error reply with that code, and drop and delay are copied in
        // either case. With neither a status nor a drop, the reply is a 204 that arrives after the
        // delay.
        Reply r =
            it->second.status ? detailReply(*it->second.status, "сбой проверки связи") : Reply{};
        r.drop = it->second.drop;
        r.delay = it->second.delay;
        if (!it->second.status && !it->second.drop) r.status = 204;
        return r;
      }
    }
    Reply r;
    r.status = 204;
    return r;
  });
}

}  // namespace kivo::devbackend
