#include "app/core/auth/token_store.h"

namespace kivo {
namespace {

constexpr const char* kLegacyKey = "app_session_token";

}  // namespace

TokenStore::TokenStore(std::shared_ptr<PreferencesStore> prefs,
                       std::shared_ptr<ProtectedStorage> storage)
    : _prefs(std::move(prefs)), _storage(std::move(storage)) {}

std::optional<std::string> TokenStore::token() const {
  if (auto stored = _storage->read()) return stored;
  auto legacy = _prefs->getString(kLegacyKey);
  if (!legacy) return std::nullopt;
  // The clear-text copy goes only once the protected copy is written; otherwise it stays so the
  // user remains signed in.
  if (_storage->write(*legacy)) {
    auto removal = _prefs->remove(kLegacyKey);
  }
  return legacy;
}

QCoro::Task<void> TokenStore::set(std::string token) {
  if (!_storage->write(token)) throw TokenStoreError("cannot write the protected token storage");
  co_return;
}

QCoro::Task<void> TokenStore::clear() {
  _storage->remove();
  if (_prefs->containsKey(kLegacyKey)) co_await _prefs->remove(kLegacyKey);
}

}  // namespace kivo
