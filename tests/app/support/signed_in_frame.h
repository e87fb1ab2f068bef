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

#include "app/core/api/endpoint_discovery.h"
#include "app/core/auth/protected_storage.h"
#include "app/core/auth/token_store.h"
#include "app/core/providers.h"
#include "app/core/state/preferences_store.h"
#include "tests/support/screen/screen_frame.h"
#include "tools/dev_backend/dev_backend.h"

namespace kivo::test {

struct SignedInBackend {
  explicit SignedInBackend(std::chrono::milliseconds operatorDelay = std::chrono::seconds(3)) {
    ensureWidgetApplication();  // the HTTP clients below need the application object
    devbackend::Options options;
    options.operatorDelay = operatorDelay;
    backend = std::make_unique<devbackend::DevBackend>(options);
    prefs = PreferencesStore::load(dir.filePath(QStringLiteral("prefs.json")));
    tokens = std::make_shared<TokenStore>(
        prefs, ProtectedStorage::createAt(dir.filePath(QStringLiteral("token.bin"))));
    discovery = std::make_shared<EndpointDiscovery>(
        prefs, std::vector<std::string>{backend->baseUrl()}, std::chrono::seconds(2));
  }

  std::vector<Override> overrides() const {
    std::vector<Override> out;
    out.push_back(sharedPrefsProvider.overrideWithValue(prefs));
    out.push_back(tokenStoreProvider.overrideWithValue(tokens));
    out.push_back(endpointDiscoveryProvider.overrideWithValue(discovery));
    return out;
  }

  ScreenFrameOptions frameOptions() const {
    ScreenFrameOptions options;
    options.overrides = overrides();
    options.start = QDateTime::currentDateTime();
    return options;
  }

  // Stores a valid token of the sample account `login`.
  void signIn(const std::string& login) { QCoro::waitFor(tokens->set(backend->signIn(login))); }

  QTemporaryDir dir;
  std::unique_ptr<devbackend::DevBackend> backend;
  std::shared_ptr<PreferencesStore> prefs;
  std::shared_ptr<TokenStore> tokens;
  std::shared_ptr<EndpointDiscovery> discovery;
};

}  // namespace kivo::test
