#pragma once

// A backend on a fixture server and an ApiService pointed at it, over the profile fixture
// (preferences and token in a temporary folder).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/core/api/api_service.h"
#include "tests/support/api_error.h"
#include "tests/support/fixture_server.h"
#include "tests/support/qt_test_support.h"
#include "tests/support/screen/screen_test_base.h"

namespace kivo::apitest {

using kivo::test::apiError;
using kivo::test::FixtureServer;
using kivo::test::RecordedRequest;
using kivo::test::Route;
using kivo::test::runTask;

class ApiFixture : public ::testing::Test, protected kivo::test::ScreenTestBase {
 protected:
  void SetUp() override {
    kivo::test::ensureCoreApplication();
    server.serveHealthy();
    useProfile(server.baseUrl());
    prefs = profile->prefs;
    tokens = profile->tokens;
    api = std::make_unique<ApiService>(profile->discovery, tokens);
    ApiService::_resetHeartbeat();
  }

  void signIn(const std::string& token = "tok-123") { storeToken(token); }

  // The one request made to `path` (fails the test when there is not exactly one).
  RecordedRequest only(const std::string& path) {
    auto all = server.requestsTo(path);
    EXPECT_EQ(all.size(), 1u) << path;
    return all.empty() ? RecordedRequest{} : all.front();
  }

  FixtureServer server;
  std::shared_ptr<PreferencesStore> prefs;  // the profile's
  std::shared_ptr<TokenStore> tokens;
  std::unique_ptr<ApiService> api;
};

}  // namespace kivo::apitest
