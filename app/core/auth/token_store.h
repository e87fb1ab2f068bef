#pragma once

// The sign-in token, kept in per-user protected storage. A token left under the preferences key
// "app_session_token" by an earlier version is moved there on first read.

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <string>

#include "app/core/auth/protected_storage.h"
#include "app/core/state/preferences_store.h"

namespace kivo {

class TokenStore {
 public:
  explicit TokenStore(
      std::shared_ptr<PreferencesStore> prefs,
      std::shared_ptr<ProtectedStorage> storage = ProtectedStorage::createDefault());

  std::optional<std::string> token() const;
  QCoro::Task<void> set(std::string token);
  QCoro::Task<void> clear();

 private:
  std::shared_ptr<PreferencesStore> _prefs;
  std::shared_ptr<ProtectedStorage> _storage;
};

// The failure to write the protected storage; carries no part of the token.
class TokenStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kivo
