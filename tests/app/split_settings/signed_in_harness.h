#pragma once

// A screen harness signed in to the dev backend as one of its sample accounts: preferences and
// token in a temporary folder, the backend's address as the only endpoint candidate, virtual
// time. Shared by the split-tunnel, devices and diagnostics-report tests.

#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/api/endpoint_discovery.h"
#include "app/core/auth/protected_storage.h"
#include "app/core/auth/token_store.h"
#include "app/core/providers.h"
#include "app/core/state/preferences_store.h"
#include "tests/support/qt_test_support.h"
#include "tests/support/screen/screen_harness.h"
#include "tests/support/wait.h"
#include "tools/dev_backend/dev_backend.h"

namespace kivo::screentest {

using namespace std::chrono_literals;

// One backend for the process; tests reset it to its sample data.
inline devbackend::DevBackend& devBackend() {
  static auto* backend = [] {
    devbackend::Options options;
    options.operatorDelay = 1h;
    return new devbackend::DevBackend(options);
  }();
  return *backend;
}

struct SignedInSetup {
  // `unwritablePrefs`: every save of the preferences fails (their folder cannot be made).
  // `backendUrl`: another backend (a fixture server) in place of the dev backend; the token is
  // then a made-up one.
  SignedInSetup(const std::string& login, bool unwritablePrefs, std::string backendUrl)
      : backend(backendUrl.empty() ? devBackend().baseUrl() : std::move(backendUrl)) {
    test::ensureWidgetApplication();
    QString path = dir.filePath("prefs.json");
    if (unwritablePrefs) {
      QFile blocker(dir.filePath("blocker"));
      blocker.open(QIODevice::WriteOnly);
      path = dir.filePath("blocker/prefs.json");
    }
    store = PreferencesStore::load(path);
    tokens =
        std::make_shared<TokenStore>(store, ProtectedStorage::createAt(dir.filePath("token.bin")));
    // The protected storage lives beside, not in, the blocked folder, so this always works.
    if (backend != devBackend().baseUrl()) {
      test::runTask(tokens->set("fixture-token"));
    } else if (!login.empty()) {
      test::runTask(tokens->set(devBackend().signIn(login)));
    }
  }

  std::vector<Override> overrides() const {
    auto discovery =
        std::make_shared<EndpointDiscovery>(store, std::vector<std::string>{backend}, 2s);
    return {sharedPrefsProvider.overrideWithValue(store),
            tokenStoreProvider.overrideWithValue(tokens),
            endpointDiscoveryProvider.overrideWithValue(discovery)};
  }

  std::string backend;
  QTemporaryDir dir;
  std::shared_ptr<PreferencesStore> store;  // what prefs() of the frame gives too
  std::shared_ptr<TokenStore> tokens;
};

class SignedInHarness : public SignedInSetup, public test::ScreenHarness {
 public:
  explicit SignedInHarness(const std::string& login = "active", bool unwritablePrefs = false,
                           std::string backendUrl = {})
      : SignedInSetup(login, unwritablePrefs, std::move(backendUrl)), ScreenHarness(overrides()) {}

  // Runs the real event loop (the backend answers on its own threads) until `done` holds.
  bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    if (!test::waitUntil(done, limit)) return false;
    flush();
    return true;
  }

  // The text of the visible label named `name`, empty when there is none.
  QString label(const QString& name) const {
    auto* widget = find<QLabel>(name);
    return widget != nullptr && widget->isVisible() ? widget->text() : QString();
  }
  // Scrolls the page so that the widget named `name` is in view, as a user would.
  void reveal(const QString& name) {
    QWidget* widget = find(name);
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
      if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
        scroll->ensureWidgetVisible(widget, 0, 0);
        break;
      }
    }
    flush();
  }
  bool clickInView(const QString& name) {
    reveal(name);
    return click(name);
  }
  bool typeInView(const QString& name, const QString& text) {
    reveal(name);
    return typeInto(name, text);
  }
  bool visible(const QString& name) const {
    auto* widget = find(name);
    return widget != nullptr && widget->isVisibleTo(&window()) && widget->isVisible();
  }
};

}  // namespace kivo::screentest
