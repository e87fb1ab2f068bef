#pragma once

// A screen frame signed in to its own dev backend, for the support tests and gallery scenes:
// the backend on an ephemeral port, preferences and the sign-in token in a temporary folder,
// the endpoint discovery pointed at the backend, and the virtual clock moved to the wall
// clock's date (the backend dates its sample conversation by the wall clock).

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <string>

#include "tests/support/screen/screen_frame.h"
#include "tests/support/screen/screen_test_base.h"
#include "tools/dev_backend/dev_backend.h"

namespace kivo::test {

struct SignedInBackend : ScreenTestBase {
  explicit SignedInBackend(std::chrono::milliseconds operatorDelay = std::chrono::seconds(3)) {
    ensureWidgetApplication();  // the HTTP clients below need the application object
    devbackend::Options options;
    options.operatorDelay = operatorDelay;
    backend = std::make_unique<devbackend::DevBackend>(options);
    useProfile(backend->baseUrl());
  }

  ScreenFrameOptions frameOptions() const {
    ScreenFrameOptions options;
    options.overrides = profileOverrides();
    options.start = QDateTime::currentDateTime();
    return options;
  }

  // Stores a valid token of the sample account `login`.
  void signIn(const std::string& login) { storeToken(backend->signIn(login)); }

  std::unique_ptr<devbackend::DevBackend> backend;
};

}  // namespace kivo::test
