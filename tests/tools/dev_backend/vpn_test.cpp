/*
 * Checks the dev backend's VPN routes: the sample server list and its load levels, a list grown
 * with setServerCount, the routing catalogue, per-server and per-device configurations, the
 * statuses for accounts without access, the free day and the trial's expiry. The last test shows
 * the connectivity hooks: the /generate_204 check fails only after a configuration was fetched for
 * the server chosen to fail. Reachability::online runs against the backend's own address, so no
 * outside network is involved.
 */
#include "app/core/net/reachability.h"
#include "tests/tools/dev_backend/dev_backend_fixture.h"

#include <set>
#include <string>

namespace kivo::devbackendtest {
namespace {

TEST_F(DevBackendTest, ServersCoverEveryLoadLevel) {
  signInAs("active");
  std::vector<AwgServer> servers = runTask(api->awgServers());
  ASSERT_EQ(servers.size(), 4u);
  std::vector<std::string> levels;
  for (const auto& s : servers) levels.push_back(s.level);
  // The four samples come in level order ok, medium, overloaded, unknown. The first one reports
  // online, and the unknown one leaves online unset.
  EXPECT_EQ(levels, (std::vector<std::string>{"ok", "medium", "overloaded", "unknown"}));
  EXPECT_TRUE(servers[0].online.has_value());
  EXPECT_FALSE(servers[3].online.has_value());
  EXPECT_EQ(servers[1].name, "Германия — Франкфурт");
}

TEST_F(DevBackendTest, ALongServerListKeepsTheSamplesFirstAndHandsOutConfigurationsForAll) {
  signInAs("active");
  // With 1000 servers the samples stay first (index 1 is still Frankfurt), all ids are distinct,
  // all four levels still appear, and even the last server gets a configuration.
  backend.setServerCount(1000);
  std::vector<AwgServer> servers = runTask(api->awgServers());
  ASSERT_EQ(servers.size(), 1000u);
  EXPECT_EQ(servers[1].name, "Германия — Франкфурт");
  std::set<int64_t> ids;
  std::set<std::string> levels;
  for (const auto& s : servers) {
    ids.insert(s.id);
    levels.insert(s.level);
  }
  EXPECT_EQ(ids.size(), 1000u);
  EXPECT_EQ(levels, (std::set<std::string>{"ok", "medium", "overloaded", "unknown"}));
  EXPECT_NE(runTask(api->awgConfig(servers.back().id)).conf.find("[Peer]"), std::string::npos);

  // reset brings the list back to four; the test signs in again before asking.
  backend.reset();
  signInAs("active");
  EXPECT_EQ(runTask(api->awgServers()).size(), 4u) << "a reset brings the samples back";
}

TEST_F(DevBackendTest, TheServiceCatalogueHasCategoriesAndEveryKindOfAddress) {
  signInAs("trial");
  std::vector<RoutingService> services = runTask(api->routingServices());
  ASSERT_GE(services.size(), 5u);
  // Counts services having each kind of address and services without a category; exactly one has
  // no category.
  size_t withCidrs = 0, withIps = 0, withDomains = 0, uncategorised = 0;
  for (const auto& s : services) {
    withCidrs += !s.cidrs.empty();
    withIps += !s.ips.empty();
    withDomains += !s.domains.empty();
    uncategorised += !s.category.has_value();
  }
  EXPECT_GT(withCidrs, 0u);
  EXPECT_GT(withIps, 0u);
  EXPECT_GT(withDomains, 0u);
  EXPECT_EQ(uncategorised, 1u);
  EXPECT_EQ(services[1].name, "Кинопоиск");
}

TEST_F(DevBackendTest, ConfigurationIsPerServerAndPerDevice) {
  signInAs("active");
  AwgConfig first = runTask(api->awgConfig(2));
  // The endpoint field and the configuration text agree for server 2. The text routes all IPv4 and
  // IPv6 traffic and builds its /32 address from the ip field.
  EXPECT_EQ(first.endpoint, "127.0.0.1:51822");
  EXPECT_NE(first.conf.find("Endpoint = 127.0.0.1:51822\n"), std::string::npos);
  EXPECT_NE(first.conf.find("AllowedIPs = 0.0.0.0/0, ::/0\n"), std::string::npos);
  EXPECT_NE(first.conf.find("Address = " + first.ip + "/32, fd42:66::"), std::string::npos);
  EXPECT_NE(first.conf.find("DNS = 1.1.1.1"), std::string::npos);

  AwgConfig again = runTask(api->awgConfig(2));
  EXPECT_EQ(again.conf, first.conf);  // the same device keeps its keys and address
  AwgConfig other = runTask(api->awgConfig(3));
  EXPECT_EQ(other.ip, first.ip);
  EXPECT_NE(other.conf, first.conf);
  EXPECT_EQ(runTask(api->awgConfig()).endpoint, "127.0.0.1:51821");

  AwgDeviceList devices = runTask(api->awgDevices());
  // The configuration requests registered one device, this client's id with platform windows. The
  // heartbeat is logged with 200.
  ASSERT_EQ(devices.devices.size(), 1u);
  EXPECT_EQ(devices.devices[0].deviceId, runTask(api->currentDeviceId()));
  EXPECT_EQ(devices.devices[0].platform, "windows");
  runTask(api->awgHeartbeat());
  EXPECT_EQ(backend.requestsTo("/api/awg/heartbeat").at(0).status, 200);
}

TEST_F(DevBackendTest, AccountsWithoutAccessGetTheirSpecialStatuses) {
  signInAs("nosub");
  // ADD_FAILURE only runs if awgConfig returns normally. For "nosub" it throws
  // SubscriptionRequiredException, and the free day is already used up.
  try {
    runTask(api->awgConfig());
    ADD_FAILURE() << "no error";
  } catch (const SubscriptionRequiredException& e) {
    EXPECT_EQ(e.message(), "Нужна активная подписка");
  }
  EXPECT_EQ(apiError(api->activateTrial()), "Бесплатный день уже использован");

  signInAs("limit");
  // "limit" is at its limit of 3 devices, and the exception lists them. Removing the first one
  // inside the catch lets the next awgConfig succeed. An unknown device id is refused.
  try {
    runTask(api->awgConfig(1));
    ADD_FAILURE() << "no error";
  } catch (const DeviceLimitException& e) {
    EXPECT_EQ(e.limit(), 3);
    ASSERT_EQ(e.devices().size(), 3u);
    EXPECT_EQ(e.devices()[0].name, "Ноутбук Анны");
    // Removing one device frees a place for this one.
    runTask(api->awgRemoveDevice(e.devices()[0].deviceId));
  }
  EXPECT_NO_THROW(runTask(api->awgConfig(1)));
  EXPECT_EQ(apiError(api->awgRemoveDevice("no-such-device")), "Устройство не найдено");
}

TEST_F(DevBackendTest, TheFreeDayOpensTheTunnelForTheExpiredAccount) {
  // "expired" still has its free day. Activating it gives tariff "trial" with 1 day left and opens
  // configurations. A second activation is refused because the subscription is active.
  signInAs("expired");
  Subscription before = runTask(api->subscription());
  EXPECT_EQ(before.status, "expired");
  EXPECT_TRUE(before.trialAvailable);
  EXPECT_THROW(runTask(api->awgConfig()), SubscriptionRequiredException);

  runTask(api->activateTrial());
  Subscription after = runTask(api->subscription());
  EXPECT_TRUE(after.isActive());
  EXPECT_EQ(after.tariffId, "trial");
  EXPECT_FALSE(after.trialAvailable);
  EXPECT_EQ(after.daysLeft, 1);
  EXPECT_NO_THROW(runTask(api->awgConfig()));
  EXPECT_EQ(apiError(api->activateTrial()), "Подписка уже активна");
}

TEST_F(DevBackendTest, TheTrialAccountEndsWithinHours) {
  signInAs("trial");
  Subscription sub = runTask(api->subscription());
  EXPECT_EQ(sub.tariffId, "trial");
  EXPECT_EQ(sub.daysLeft, 1);
  ASSERT_TRUE(sub.expire.has_value());
  // Only 4 to 6 hours remain, yet daysLeft reports 1.
  const auto left = QDateTime::currentDateTime().secsTo(*sub.expire);
  EXPECT_GT(left, 4 * 3600);
  EXPECT_LE(left, 6 * 3600);
}

TEST_F(DevBackendTest, ConnectivityCheckFailsOnlyForTheChosenServer) {
  signInAs("active");
  // Each check gets 2000 ms for both limits.
  const std::vector<QString> check{QString::fromStdString(backend.baseUrl() + "/generate_204")};
  const Reachability::Limits limits{std::chrono::milliseconds(2000),
                                    std::chrono::milliseconds(2000)};
  EXPECT_TRUE(runTask(Reachability::online(check, limits)));

  // failConnectivityFor(2, error 500) takes effect only once a configuration for server 2 is
  // fetched. Fetching server 1 keeps the check passing, and fetching server 2 makes it fail.
  backend.failConnectivityFor(2, Fault::error(500));
  runTask(api->awgConfig(1));
  EXPECT_TRUE(runTask(Reachability::online(check, limits)));
  runTask(api->awgConfig(2));
  EXPECT_FALSE(runTask(Reachability::online(check, limits)));

  // The same over the control route, with a dropped answer.
  http::Response set = control("POST", "/dev/connectivity", {{{"server_id", 3}, {"drop", true}}});
  EXPECT_EQ(set.status, 200);
  runTask(api->awgConfig(3));
  EXPECT_FALSE(runTask(Reachability::online(check, limits)));
  runTask(api->awgConfig(1));
  EXPECT_TRUE(runTask(Reachability::online(check, limits)));

  backend.clearConnectivityFailures();
  runTask(api->awgConfig(2));
  EXPECT_TRUE(runTask(Reachability::online(check, limits)));
}

}  // namespace
}  // namespace kivo::devbackendtest
