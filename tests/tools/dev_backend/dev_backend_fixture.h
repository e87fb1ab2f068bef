#pragma once

// The dev backend on an ephemeral port and the real client (ApiService over the HTTP facility)
// pointed at it, over the profile fixture (preferences and token in a temporary folder).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/core/api/api_service.h"
#include "app/core/http/http_client.h"
#include "tests/support/api_error.h"
#include "tests/support/qt_test_support.h"
#include "tests/support/screen/screen_test_base.h"
#include "tools/dev_backend/dev_backend.h"

namespace kivo::devbackendtest {

using devbackend::DevBackend;
using devbackend::Fault;
using test::runTask;

class DevBackendTest : public ::testing::Test, protected test::ScreenTestBase {
 protected:
  void SetUp() override {
    test::ensureCoreApplication();
    useProfile(backend.baseUrl());
    tokens = profile->tokens;
    api = std::make_unique<ApiService>(profile->discovery, tokens);
    ApiService::_resetHeartbeat();
  }

  // Signs in through the password route and keeps the token as the client does.
  void signInAs(const std::string& login, const std::string& password) {
    storeToken(runTask(api->login(login, password)));
  }
  void signInAs(const std::string& login) { signInAs(login, login + "123"); }

  // A plain client for the /dev routes.
  http::Response control(const std::string& method, const std::string& path,
                         std::optional<nlohmann::ordered_json> body = std::nullopt) {
    http::ClientOptions options;
    options.baseUrl = QString::fromStdString(backend.baseUrl());
    options.defaultHeaders = {{devbackend::kControlHeader, "1"}};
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
  std::shared_ptr<TokenStore> tokens;  // the profile's
  std::unique_ptr<ApiService> api;
};

using test::apiError;

}  // namespace kivo::devbackendtest
