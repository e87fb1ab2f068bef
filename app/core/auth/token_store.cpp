#include "app/core/auth/token_store.h"

#include "app/core/state/settings_catalogue.h"

namespace kivo {

TokenStore::TokenStore(std::shared_ptr<PreferencesStore> prefs,
                       std::shared_ptr<ProtectedStorage> storage)
    : _prefs(std::move(prefs)), _storage(std::move(storage)) {}

std::optional<std::string> TokenStore::token() const {
  if (auto stored = _storage->read()) return stored;
  auto legacy = readSetting(*_prefs, settings::legacySessionToken);
  if (!legacy) return std::nullopt;
  // The clear-text copy goes only once the protected copy is written; otherwise it stays so the
  // user remains signed in.
  if (_storage->write(*legacy)) {
    auto removal = removeSetting(*_prefs, settings::legacySessionToken);
  }
  return legacy;
}

QCoro::Task<void> TokenStore::set(std::string token) {
  if (!_storage->write(token)) throw TokenStoreError("cannot write the protected token storage");
  co_return;
}

QCoro::Task<void> TokenStore::clear() {
  _storage->remove();
  if (hasSetting(*_prefs, settings::legacySessionToken)) {
    co_await removeSetting(*_prefs, settings::legacySessionToken);
  }
}

}  // namespace kivo
