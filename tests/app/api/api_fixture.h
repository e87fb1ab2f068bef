#pragma once

// A backend on a fixture server and an ApiService pointed at it, with its preferences and token
// in a temporary folder.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <string>

#include "app/core/api/api_service.h"
#include "tests/support/fixture_server.h"
#include "tests/support/qt_test_support.h"

namespace kivo::apitest {

using kivo::test::FixtureServer;
using kivo::test::RecordedRequest;
using kivo::test::Route;
using kivo::test::runTask;

class ApiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    kivo::test::ensureCoreApplication();
    server.serveHealthy();
    prefs = PreferencesStore::load(dir.filePath(QStringLiteral("prefs.json")));
    storage = ProtectedStorage::createAt(dir.filePath(QStringLiteral("token.bin")));
    tokens = std::make_shared<TokenStore>(prefs, storage);
    discovery = std::make_shared<EndpointDiscovery>(
        prefs, std::vector<std::string>{server.baseUrl()}, std::chrono::milliseconds(2000));
    api = std::make_unique<ApiService>(discovery, tokens);
    ApiService::_resetHeartbeat();
  }

  void signIn(const std::string& token = "tok-123") { runTask(tokens->set(token)); }

  // The one request made to `path` (fails the test when there is not exactly one).
  RecordedRequest only(const std::string& path) {
    auto all = server.requestsTo(path);
    EXPECT_EQ(all.size(), 1u) << path;
    return all.empty() ? RecordedRequest{} : all.front();
  }

  QTemporaryDir dir;
  FixtureServer server;
  std::shared_ptr<PreferencesStore> prefs;
  std::shared_ptr<ProtectedStorage> storage;
  std::shared_ptr<TokenStore> tokens;
  std::shared_ptr<EndpointDiscovery> discovery;
  std::unique_ptr<ApiService> api;
};

// The message of the ApiException that `task` ends with ("<no ApiException>" otherwise).
template <typename T>
std::string apiError(QCoro::Task<T> task) {
  try {
    runTask(std::move(task));
  } catch (const ApiException& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("<other: ") + e.what() + ">";
  }
  return "<no ApiException>";
}

}  // namespace kivo::apitest
