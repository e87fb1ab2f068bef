/*
 * Exercises the VPN and account calls of the API service against a fixture HTTP server. Each test
 * registers a canned route, runs the returned task to completion, and then checks both the parsed
 * record and the requests the server recorded. signIn() from the fixture gives later requests a
 * bearer token, and the tests that skip it check that the request goes out without an
 * authorization header. The heartbeat test installs a virtual clock through TimeSource::setCurrent
 * and must put nullptr back at the end. It clears the service's throttle state through the static
 * ApiService::_resetHeartbeat.
 */
#include "app/core/state/time_source.h"
#include "tests/app/core/api/api_fixture.h"
#include "kivo_version.h"

namespace kivo::apitest {
namespace {

using nlohmann::json;

class VpnOperationsTest : public ApiFixture {};

// The order of the query parameters is checked, not just their presence. A call given a server id
// sends six names in a fixed order. A call without one starts with device_id, so server_id appears
// only when a server is passed.
TEST_F(VpnOperationsTest, AwgConfigSendsTheDeviceQueryInOrder) {
  signIn();
  server.on(
      "GET", "/api/awg/me",
      Route::json(
          200,
          {{"conf", "[Interface]"}, {"endpoint", "e:1"}, {"ip", "10.0.0.2"}, {"vpn_link", "x"}}));
  AwgConfig c = runTask(api->awgConfig(7));
  EXPECT_EQ(c.conf, "[Interface]");
  EXPECT_EQ(c.ip, "10.0.0.2");
  runTask(api->awgConfig());
  auto calls = server.requestsTo("/api/awg/me");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].queryNames(),
            (std::vector<std::string>{"server_id", "device_id", "name", "platform", "app_version",
                                      "app_build"}));
  EXPECT_EQ(calls[0].queryValue("server_id"), "7");
  EXPECT_EQ(calls[0].queryValue("platform"), "windows");
  EXPECT_EQ(calls[0].queryValue("app_version"), KIVO_VERSION_NAME);
  EXPECT_EQ(calls[0].queryValue("app_build"), std::to_string(KIVO_VERSION_BUILD));
  // The device id is a 32-character value. The equality check below shows that both calls reuse it
  // rather than making a new one for each request.
  EXPECT_EQ(calls[0].queryValue("device_id").size(), 32u);
  EXPECT_EQ(calls[1].queryNames().front(), "device_id");
  EXPECT_EQ(calls[0].queryValue("device_id"), calls[1].queryValue("device_id"));
}

// Status mapping: a 409 with any JSON body becomes DeviceLimitException, and a 409 with plain text
// becomes an ordinary API error. A 402 becomes SubscriptionRequiredException, whose message is the
// server's detail string when one is given and the default text otherwise.
TEST_F(VpnOperationsTest, AwgConfigSpecialStatuses) {
  json two = json::array({{{"device_id", "a"}, {"name", "PC"}}, {{"device_id", "b"}}});
  struct Case {
    Route route;
    std::string message;
    size_t devices;
    int64_t limit;
  };
  // The device list is read from detail.devices or from the top-level devices member. The limit
  // falls back to 3 when absent, and the fractional 5.7 is cut to 5. An empty object yields no
  // devices and the fallback limit of 3.
  std::vector<Case> limits = {
      {Route::json(409, {{"detail", {{"devices", two}}}}), "Достигнут лимит устройств", 2, 3},
      {Route::json(409, {{"detail", "слишком много"}, {"devices", two}, {"limit", 5.7}}),
       "Достигнут лимит устройств", 2, 5},
      {Route::json(409, json::object()), "Достигнут лимит устройств", 0, 3},
  };
  for (const auto& c : limits) {
    server.on("GET", "/api/awg/me", c.route);
    try {
      runTask(api->awgConfig());
      // Reached only when awgConfig returns normally; an exception of any other type escapes the
      // catch and fails the test.
      ADD_FAILURE() << "no error";
    } catch (const DeviceLimitException& e) {
      EXPECT_EQ(e.message(), c.message);
      EXPECT_EQ(e.devices().size(), c.devices);
      EXPECT_EQ(e.limit(), c.limit);
    }
  }
  server.on("GET", "/api/awg/me", Route::text(409, "conflict"));
  // A 409 body that is not JSON cannot carry a device list, so it maps to a plain error message
  // instead of the device-limit exception.
  EXPECT_EQ(apiError(api->awgConfig()), "AmneziaWG сейчас недоступен");

  server.on("GET", "/api/awg/me", Route::json(402, json::object()));
  EXPECT_THROW(runTask(api->awgConfig()), SubscriptionRequiredException);
  EXPECT_EQ(apiError(api->awgConfig()), "Нужна активная подписка");
  server.on("GET", "/api/awg/me", Route::json(402, {{"detail", "Оплатите"}}));
  EXPECT_EQ(apiError(api->awgConfig()), "Оплатите");

  // A devices member of the wrong type is not tolerated: it raises RecordTypeError instead of
  // producing an empty list.
  server.on("GET", "/api/awg/me", Route::json(409, {{"devices", "x"}}));
  EXPECT_THROW(runTask(api->awgConfig()), RecordTypeError);
}

// Heartbeats are throttled to one per 180 minutes. After the first send, a call 179 minutes later
// is skipped, and one more minute, reaching exactly 180, lets the second through. A 500 answer is
// swallowed, so runTask does not throw.
TEST_F(VpnOperationsTest, HeartbeatIsSpacedThreeHoursAndNeverFails) {
  VirtualTimeSource clock(QDateTime(QDate(2026, 1, 1), QTime(12, 0)));
  TimeSource::setCurrent(&clock);
  signIn();
  server.on("POST", "/api/awg/heartbeat", Route::json(500, json::object()));
  runTask(api->awgHeartbeat());
  clock.advance(std::chrono::minutes(179));
  runTask(api->awgHeartbeat());
  EXPECT_EQ(server.requestsTo("/api/awg/heartbeat").size(), 1u);
  clock.advance(std::chrono::minutes(1));
  runTask(api->awgHeartbeat());
  auto beats = server.requestsTo("/api/awg/heartbeat");
  ASSERT_EQ(beats.size(), 2u);
  EXPECT_EQ(beats[0].queryNames(),
            (std::vector<std::string>{"device_id", "app_version", "app_build"}));
  // All heartbeat data rides in the query string with an empty POST body, authenticated by the
  // token that signIn() stored.
  EXPECT_TRUE(beats[0].body.empty());
  EXPECT_EQ(beats[0].header("authorization"), "Bearer tok-123");

  // A failed send in transport also starts the spacing.
  ApiService::_resetHeartbeat();
  server.on("POST", "/api/awg/heartbeat", Route::dropped());
  runTask(api->awgHeartbeat());
  clock.advance(std::chrono::minutes(60));
  runTask(api->awgHeartbeat());
  EXPECT_EQ(server.requestsTo("/api/awg/heartbeat").size(), 3u);
  // Puts the real clock back so later tests in the same process do not run on the virtual one.
  TimeSource::setCurrent(nullptr);
}

// awgServers needs no sign-in and never throws. A 500, a body that is an array, an entry without
// id, a dropped connection and a null servers member each yield an empty list.
TEST_F(VpnOperationsTest, ServersNeverFail) {
  server.on("GET", "/api/awg/servers",
            Route::json(200, {{"servers", {{{"id", 1}, {"name", "NL"}, {"level", "medium"}}}}}));
  auto servers = runTask(api->awgServers());
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(servers[0].level, "medium");
  for (const Route& r : {Route::json(500, json::object()), Route::json(200, json::array()),
                         Route::json(200, {{"servers", {{{"name", "no id"}}}}}), Route::dropped(),
                         Route::json(200, {{"servers", nullptr}})}) {
    server.on("GET", "/api/awg/servers", r);
    EXPECT_TRUE(runTask(api->awgServers()).empty());
  }
}

// Each read parses its response into a record. The device list's limit falls back to 3 when the
// answer omits it.
TEST_F(VpnOperationsTest, ReadsReturnTheirRecords) {
  signIn();
  server.on("GET", "/api/awg/devices",
            Route::json(200, {{"devices", {{{"device_id", "d1"}, {"platform", "windows"}}}}}));
  AwgDeviceList list = runTask(api->awgDevices());
  ASSERT_EQ(list.devices.size(), 1u);
  EXPECT_EQ(list.devices[0].platform, "windows");
  EXPECT_EQ(list.limit, 3);

  server.on("DELETE", "/api/awg/devices/a/b", Route::json(200, json::object()));
  runTask(api->awgRemoveDevice("a/b"));
  // The device id is sent as one path segment, so its slash is percent-encoded in the raw path
  // while the route matches on the decoded path.
  EXPECT_EQ(only("/api/awg/devices/a/b").rawPath, "/api/awg/devices/a%2Fb");

  server.on("GET", "/api/subscription",
            Route::json(200, {{"status", "active"}, {"days_left", 4}, {"is_family", true}}));
  Subscription s = runTask(api->subscription());
  EXPECT_TRUE(s.isActive());
  EXPECT_EQ(s.daysLeft, 4);

  // Trial activation accepts a 200 whose body is plain text, and it sends an empty body.
  server.on("POST", "/api/subscription/trial", Route::text(200, "done"));
  runTask(api->activateTrial());
  EXPECT_TRUE(only("/api/subscription/trial").body.empty());

  server.on("GET", "/api/auth/me", Route::json(200, {{"tg_id", 77}, {"email", nullptr}}));
  EXPECT_EQ(runTask(api->me()).tgId, 77);

  server.on("GET", "/api/banners/active", Route::json(200, {{"banners", {{{"id", 3}}}}}));
  EXPECT_EQ(runTask(api->news()).at(0).id, 3);
  // The banners request carries no authorization header even after sign-in.
  EXPECT_FALSE(only("/api/banners/active").hasHeader("authorization"));

  server.on("GET", "/api/routing/services",
            Route::json(200, {{"services", {{{"id", "yt"}, {"name", "YouTube"}}}}}));
  EXPECT_EQ(runTask(api->routingServices()).at(0).name, "YouTube");

  // ensureProxy turns a string into the link and null into nullopt; any other type raises
  // RecordTypeError.
  server.on("POST", "/api/subscription/ensure-proxy", Route::json(200, {{"proxy_link", "tg://p"}}));
  EXPECT_EQ(runTask(api->ensureProxy()), "tg://p");
  server.on("POST", "/api/subscription/ensure-proxy", Route::json(200, {{"proxy_link", nullptr}}));
  EXPECT_EQ(runTask(api->ensureProxy()), std::nullopt);
  server.on("POST", "/api/subscription/ensure-proxy", Route::json(200, {{"proxy_link", 3}}));
  EXPECT_THROW(runTask(api->ensureProxy()), RecordTypeError);

  server.on("GET", "/api/proxy/me",
            Route::json(200, {{"active", true}, {"nodes", {{{"name", "DE"}, {"flag", "🇩🇪"}}}}}));
  ProxyAccess p = runTask(api->proxyMe());
  EXPECT_TRUE(p.active);
  EXPECT_EQ(p.nodes.at(0).name, "DE");

  // The device id is created on first use, persisted under device_id in the preferences, and
  // returned unchanged by later calls.
  std::string id = runTask(api->currentDeviceId());
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(prefs->getString("device_id"), id);
  EXPECT_EQ(runTask(api->currentDeviceId()), id);
}

// Without signIn no bearer header is attached, and a 401 maps to the fixed session-expired
// message.
TEST_F(VpnOperationsTest, WithoutATokenTheRequestGoesOutBare) {
  server.on("GET", "/api/subscription", Route::json(401, {{"detail", "Not authenticated"}}));
  EXPECT_EQ(apiError(api->subscription()), "Сессия истекла");
  EXPECT_FALSE(only("/api/subscription").hasHeader("authorization"));
}

// appLatestWindows asks without authorization and answers nullopt instead of throwing. It needs
// available to be the boolean true and versionCode to be a number. A server error or a dropped
// connection also gives nullopt.
TEST_F(VpnOperationsTest, LatestVersionIsNoneOnAnyFailureOfItsOwn) {
  signIn();
  server.on("GET", "/api/app/windows-latest",
            Route::json(200, {{"available", true}, {"version", "1.3.0"}, {"versionCode", 70}}));
  auto latest = runTask(api->appLatestWindows());
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->versionCode, 70);
  EXPECT_FALSE(only("/api/app/windows-latest").hasHeader("authorization"));
  for (const Route& r :
       {Route::json(200, {{"available", false}, {"versionCode", 70}}),
        Route::json(200, {{"available", "true"}}), Route::json(500, json::object()),
        Route::json(200, {{"available", true}, {"versionCode", "x"}}), Route::dropped()}) {
    server.on("GET", "/api/app/windows-latest", r);
    EXPECT_FALSE(runTask(api->appLatestWindows()).has_value());
  }
}

}  // namespace
}  // namespace kivo::apitest
