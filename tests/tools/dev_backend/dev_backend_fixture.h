#pragma once

// The dev backend on an ephemeral port and the real client (ApiService over the HTTP facility)
// pointed at it, with its preferences and token in a temporary folder.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <string>

#include "app/core/api/api_service.h"
#include "app/core/http/http_client.h"
#include "tests/app/api/api_fixture.h"
#include "tests/support/qt_test_support.h"
#include "tools/dev_backend/dev_backend.h"

namespace kivo::devbackendtest {

using devbackend::DevBackend;
using devbackend::Fault;
using test::runTask;

class DevBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensureCoreApplication();
    prefs = PreferencesStore::load(dir.filePath(QStringLiteral("prefs.json")));
    storage = ProtectedStorage::createAt(dir.filePath(QStringLiteral("token.bin")));
    tokens = std::make_shared<TokenStore>(prefs, storage);
    discovery = std::make_shared<EndpointDiscovery>(
        prefs, std::vector<std::string>{backend.baseUrl()}, std::chrono::milliseconds(2000));
    api = std::make_unique<ApiService>(discovery, tokens);
    ApiService::_resetHeartbeat();
  }

  // Signs in through the password route and keeps the token as the client does.
  void signInAs(const std::string& login, const std::string& password) {
    runTask(tokens->set(runTask(api->login(login, password))));
  }
  void signInAs(const std::string& login) { signInAs(login, login + "123"); }

  // A plain client for the /dev routes.
  http::Response control(const std::string& method, const std::string& path,
                         std::optional<nlohmann::ordered_json> body = std::nullopt) {
    http::ClientOptions options;
    options.baseUrl = QString::fromStdString(backend.baseUrl());
    http::HttpClient client(std::move(options));
    const QString p = QString::fromStdString(path);
    if (method == "GET") return runTask(client.get(p));
    if (method == "DELETE") return runTask(client.del(p));
    return runTask(client.post(p, std::move(body)));
  }

  static devbackend::Options quickOperator() {
    devbackend::Options options;
    options.operatorDelay = std::chrono::milliseconds(300);
    return options;
  }

  // Any address, relative ones on the dev backend.
  http::Response fetch(const std::string& url) {
    http::ClientOptions options;
    options.baseUrl = QString::fromStdString(backend.baseUrl());
    http::HttpClient client(std::move(options));
    return runTask(client.get(QString::fromStdString(url)));
  }

  DevBackend backend{quickOperator()};
  QTemporaryDir dir;
  std::shared_ptr<PreferencesStore> prefs;
  std::shared_ptr<ProtectedStorage> storage;
  std::shared_ptr<TokenStore> tokens;
  std::shared_ptr<EndpointDiscovery> discovery;
  std::unique_ptr<ApiService> api;
};

using apitest::apiError;

}  // namespace kivo::devbackendtest
