#pragma once

// The stored state of a signed-in install, for screens that run against a backend over real
// HTTP: preferences and the sign-in token in a temporary folder, and the endpoint discovery with
// that backend as its only candidate.

#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/core/api/endpoint_discovery.h"
#include "app/core/auth/protected_storage.h"
#include "app/core/auth/token_store.h"
#include "app/core/providers.h"
#include "app/core/state/preferences_store.h"

namespace kivo::test {

struct SignedInProfile {
  // The HTTP clients behind the discovery need the application object: create it first. The
  // caller stores the token (tokens->set) once it has one.
  explicit SignedInProfile(const std::string& backendUrl) {
    prefs = PreferencesStore::load(dir.filePath(QStringLiteral("prefs.json")));
    tokens = std::make_shared<TokenStore>(
        prefs, ProtectedStorage::createAt(dir.filePath(QStringLiteral("token.bin"))));
    discovery = std::make_shared<EndpointDiscovery>(prefs, std::vector<std::string>{backendUrl},
                                                    std::chrono::seconds(2));
  }

  // The container overrides that put this profile in place of the installed one.
  std::vector<Override> overrides() const {
    return {sharedPrefsProvider.overrideWithValue(prefs),
            tokenStoreProvider.overrideWithValue(tokens),
            endpointDiscoveryProvider.overrideWithValue(discovery)};
  }

  QTemporaryDir dir;
  std::shared_ptr<PreferencesStore> prefs;
  std::shared_ptr<TokenStore> tokens;
  std::shared_ptr<EndpointDiscovery> discovery;
};

}  // namespace kivo::test
