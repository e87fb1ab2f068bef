/*
 * Checks how EndpointDiscovery picks a backend base URL from a fixed candidate list. Each
 * candidate's /api/health is probed. A stored last_good_endpoint that is one of the candidates is
 * kept while it stays healthy. Otherwise the healthy candidate with the lowest latency wins and is
 * written back to the preferences. The static helpers _looksHealthy and _choose are also tested
 * directly with hand-built responses and probes.
 */
#include "app/core/api/endpoint_discovery.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "tests/support/fixture_server.h"
#include "tests/support/qt_test_support.h"

namespace kivo {
namespace {

using kivo::test::FixtureServer;
using kivo::test::Route;
using kivo::test::runTask;
using namespace std::chrono_literals;

// Two local fixture servers act as the candidates, passed in the order first, second. The
// preferences file lives in a fresh temporary directory, so no endpoint is stored at the start of
// a test.
class DiscoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kivo::test::ensureCoreApplication();
    prefs = PreferencesStore::load(dir.filePath(QStringLiteral("prefs.json")));
  }

  EndpointDiscovery discovery() {
    return EndpointDiscovery(prefs, {first.baseUrl(), second.baseUrl()}, 2000ms);
  }

  QTemporaryDir dir;
  std::shared_ptr<PreferencesStore> prefs;
  FixtureServer first;
  FixtureServer second;
};

// The second server answers 150ms later, yet it stays chosen because it is the stored last good
// address and is still healthy. The first is still probed exactly once.
TEST_F(DiscoveryTest, KeepsTheLastGoodAddressWhileHealthyEvenWhenSlower) {
  first.serveHealthy();
  second.serveHealthy(150ms);
  runTask(prefs->setString("last_good_endpoint", second.baseUrl()));
  auto d = discovery();
  EXPECT_EQ(runTask(d.discover()).url, second.baseUrl());
  EXPECT_EQ(d.lastGood(), second.baseUrl());
  EXPECT_EQ(first.requestsTo("/api/health").size(), 1u);
}

TEST_F(DiscoveryTest, TakesTheFastestHealthyOneOtherwise) {
  first.serveHealthy(150ms);
  second.serveHealthy();
  auto d = discovery();
  EXPECT_EQ(runTask(d.discover()).url, second.baseUrl());
  EXPECT_EQ(prefs->getString("last_good_endpoint"), second.baseUrl());

  // A stored address that is no candidate is neither probed nor kept.
  FixtureServer stale;
  stale.serveHealthy();
  runTask(prefs->setString("last_good_endpoint", stale.baseUrl()));
  EXPECT_EQ(runTask(d.discover()).url, second.baseUrl());
  EXPECT_TRUE(stale.requests().empty());
  EXPECT_EQ(prefs->getString("last_good_endpoint"), second.baseUrl());
}

TEST_F(DiscoveryTest, AnUnhealthyLastGoodAddressIsReplaced) {
  first.on("GET", "/api/health", Route::json(500, {{"status", "ok"}}));
  second.serveHealthy(100ms);
  runTask(prefs->setString("last_good_endpoint", first.baseUrl()));
  auto d = discovery();
  EXPECT_EQ(runTask(d.discover()).url, second.baseUrl());
  EXPECT_EQ(d.lastGood(), second.baseUrl());
}

// A 204 with no body and an empty body labelled as JSON both fail the health check. With no
// winner, discover returns no url and leaves the stored value as it was, even though that value is
// not a candidate.
TEST_F(DiscoveryTest, NoHealthyCandidateLeavesTheStoredValue) {
  first.on("GET", "/api/health", Route::text(204, "", ""));
  second.on("GET", "/api/health", Route::text(200, "", "application/json"));
  runTask(prefs->setString("last_good_endpoint", "https://old.example"));
  auto d = discovery();
  EXPECT_FALSE(runTask(d.discover()).url);
  EXPECT_EQ(d.lastGood(), "https://old.example");

  // A candidate that cannot be reached or parsed gives no url, and a probe of it reports neither
  // ok nor a latency.
  EndpointDiscovery unreachable(prefs, {"http://127.0.0.1:1", "not a url"}, 500ms);
  EXPECT_FALSE(runTask(unreachable.discover()).url);
  EndpointProbe probe = runTask(unreachable._probe("http://127.0.0.1:1"));
  EXPECT_FALSE(probe.ok);
  EXPECT_FALSE(probe.latencyMs);
}

// A probe that gets an answer records its latency, but ok also needs a healthy body, and a status
// of degraded is not one.
TEST_F(DiscoveryTest, ProbesRecordLatencyAlsoWhenNotOk) {
  first.on("GET", "/api/health", Route::json(200, {{"status", "degraded"}}));
  auto d = discovery();
  EndpointProbe probe = runTask(d._probe(first.baseUrl()));
  EXPECT_FALSE(probe.ok);
  EXPECT_TRUE(probe.latencyMs.has_value());
}

// A parsed body is healthy only when it is an object whose status is exactly the lowercase string
// ok. When the body was not parsed as JSON, the raw text must contain the compact {"status":"ok"}
// somewhere. A space after the colon fails, and so does an empty body.
TEST(DiscoveryRulesTest, LooksHealthy) {
  auto answer = [](std::optional<nlohmann::json> json, std::string body = "") {
    http::Response r;
    r.status = 200;
    r.json = std::move(json);
    r.body = std::move(body);
    return EndpointDiscovery::_looksHealthy(r);
  };
  EXPECT_TRUE(answer(nlohmann::json{{"status", "ok"}, {"db", "x"}}));
  EXPECT_FALSE(answer(nlohmann::json{{"status", "OK"}}));
  EXPECT_FALSE(answer(nlohmann::json{{"status", true}}));
  EXPECT_FALSE(answer(nlohmann::json::array({"status", "ok"})));
  EXPECT_FALSE(answer(nlohmann::json("\"status\":\"ok\"")));
  EXPECT_TRUE(answer(std::nullopt, R"(junk {"status":"ok"} junk)"));
  EXPECT_FALSE(answer(std::nullopt, R"({"status": "ok"})"));
  EXPECT_FALSE(answer(std::nullopt, ""));
}

// _choose ignores probes that are not ok or have no latency and returns nullopt when none is left.
// An ok last good address wins outright, as with a at 90ms against b at 5ms. Otherwise the lowest
// latency wins, and on a tie the earlier probe wins.
TEST(DiscoveryRulesTest, ChoiceIsStableByLatencyWithTheLastGoodFirst) {
  using P = EndpointProbe;
  EXPECT_EQ(EndpointDiscovery::_choose({P{"a", true, 5}, P{"b", true, 5}}, std::nullopt), "a");
  EXPECT_EQ(EndpointDiscovery::_choose({P{"a", true, 9}, P{"b", true, 5}}, std::nullopt), "b");
  EXPECT_EQ(EndpointDiscovery::_choose({P{"a", true, 90}, P{"b", true, 5}}, "a"), "a");
  EXPECT_EQ(EndpointDiscovery::_choose({P{"a", false, 1}, P{"b", true, 50}}, "a"), "b");
  EXPECT_EQ(EndpointDiscovery::_choose({P{"a", true, std::nullopt}, P{"b", true, 50}}, {}), "b");
  EXPECT_EQ(EndpointDiscovery::_choose({P{"a", false, 1}, P{"b", false, 2}}, {}), std::nullopt);
}

}  // namespace
}  // namespace kivo
