#pragma once

// A screen harness signed in to the dev backend as one of its sample accounts: the signed-in
// profile (preferences and token in a temporary folder, the backend's address as the only
// endpoint candidate), virtual time. Shared by the split-tunnel, devices and diagnostics-report
// tests.

#include <QLabel>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/providers/providers.h"
#include "tests/support/qt_test_support.h"
#include "tests/support/screen/screen_harness.h"
#include "tests/support/screen/screen_test_base.h"
#include "tests/support/until_tests_end.h"
#include "tests/support/wait.h"
#include "tools/dev_backend/dev_backend.h"

namespace kivo::screentest {

using namespace std::chrono_literals;

// One backend for the program; tests reset it to its sample data.
inline devbackend::DevBackend& devBackend() {
  static devbackend::DevBackend& backend = []() -> devbackend::DevBackend& {
    devbackend::Options options;
    options.operatorDelay = 1h;
    return test::untilTestsEnd(std::make_unique<devbackend::DevBackend>(options));
  }();
  return backend;
}

struct SignedInSetup : test::ScreenTestBase {
  // `unwritablePrefs`: every save of the preferences fails (their folder cannot be made).
  // `backendUrl`: another backend (a fixture server) in place of the dev backend; the token is
  // then a made-up one.
  SignedInSetup(const std::string& login, bool unwritablePrefs, std::string backendUrl)
      : backend(backendUrl.empty() ? devBackend().baseUrl() : std::move(backendUrl)) {
    test::ensureWidgetApplication();
    test::ProfileOptions options;
    options.unwritablePrefs = unwritablePrefs;
    useProfile(backend, options);
    store = profile->prefs;
    if (backend != devBackend().baseUrl()) {
      storeToken("fixture-token");
    } else if (!login.empty()) {
      storeToken(devBackend().signIn(login));
    }
  }

  std::vector<Override> overrides() const { return profileOverrides(); }

  std::string backend;
  std::shared_ptr<PreferencesStore> store;  // the profile's preferences
};

class SignedInHarness : public SignedInSetup, public test::ScreenHarness {
 public:
  explicit SignedInHarness(const std::string& login = "active", bool unwritablePrefs = false,
                           std::string backendUrl = {})
      : SignedInSetup(login, unwritablePrefs, std::move(backendUrl)), ScreenHarness(overrides()) {}

  // Runs the real event loop (the backend answers on its own threads) until `done` holds, then
  // settles.
  bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    if (!test::waitUntil(done, limit)) return false;
    settle();
    return true;
  }

  // The text of the visible label named `name`, empty when there is none.
  QString label(const QString& name) const {
    auto* widget = find<QLabel>(name);
    return widget != nullptr && widget->isVisible() ? widget->text() : QString();
  }
  bool visible(const QString& name) const {
    auto* widget = find(name);
    return widget != nullptr && widget->isVisibleTo(&window()) && widget->isVisible();
  }
};

}  // namespace kivo::screentest
