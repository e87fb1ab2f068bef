#pragma once

// The stored state of an install, for screens and clients that run against a backend over real
// HTTP: preferences and the sign-in token (the protected storage's file) in a temporary folder,
// and the endpoint discovery with that backend as its only candidate. Tests, their harnesses and
// the gallery's scenes all start from it, so none of them ever touches the user's own profile.

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/api/endpoint_discovery.h"
#include "app/core/auth/protected_storage.h"
#include "app/core/auth/token_store.h"
#include "app/core/providers/providers.h"
#include "app/core/state/preferences_store.h"

namespace kivo::test {

struct ProfileOptions {
  // How long each discovery probe may take; none: the discovery's own default, as the client has
  // it (the gallery). Tests keep it short so an unreachable candidate fails fast.
  std::optional<std::chrono::milliseconds> probeTimeout = std::chrono::seconds(2);
  // Every save of the preferences fails: a file stands where their folder would be made.
  bool unwritablePrefs = false;
};

struct SignedInProfile {
  // `backendUrl` empty: the settings' backend addresses, as the installed client has them. The
  // HTTP clients behind the discovery need the application object: create it first. The caller
  // stores the token (tokens->set) once it has one.
  explicit SignedInProfile(const std::string& backendUrl, ProfileOptions options = {}) {
    QString path = dir.filePath(QStringLiteral("prefs.json"));
    if (options.unwritablePrefs) {
      QFile blocker(dir.filePath(QStringLiteral("blocker")));
      blocker.open(QIODevice::WriteOnly);
      path = dir.filePath(QStringLiteral("blocker/prefs.json"));
    }
    prefs = PreferencesStore::load(path);
    // The protected storage lives beside, not in, a blocked folder, so the token always saves.
    storage = ProtectedStorage::createAt(dir.filePath(QStringLiteral("token.bin")));
    tokens = std::make_shared<TokenStore>(prefs, storage);
    std::vector<std::string> candidates;
    if (!backendUrl.empty()) candidates.push_back(backendUrl);
    discovery = options.probeTimeout
                    ? std::make_shared<EndpointDiscovery>(prefs, candidates, *options.probeTimeout)
                    : std::make_shared<EndpointDiscovery>(prefs, candidates);
  }

  // The container overrides that put this profile in place of the installed one.
  std::vector<Override> overrides() const {
    return {sharedPrefsProvider.overrideWithValue(prefs),
            tokenStoreProvider.overrideWithValue(tokens),
            endpointDiscoveryProvider.overrideWithValue(discovery)};
  }

  QTemporaryDir dir;
  std::shared_ptr<PreferencesStore> prefs;
  std::shared_ptr<ProtectedStorage> storage;  // the token's file, for tests that read it directly
  std::shared_ptr<TokenStore> tokens;
  std::shared_ptr<EndpointDiscovery> discovery;
};

}  // namespace kivo::test
