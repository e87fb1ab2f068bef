/*
 * A notifier whose state is whether the token store holds a token. build() watches the store's
 * provider, so the state is rebuilt when that provider changes. login, loginWithToken and logout
 * update the store first and set the state only once that has finished.
 */
#include "app/core/flows/auth_controller.h"

#include "app/core/api/api_service.h"
#include "app/core/auth/token_store.h"
#include "app/core/providers/providers.h"

namespace kivo {

bool AuthController::build() { return ref().watch(tokenStoreProvider)->token().has_value(); }

QCoro::Task<void> AuthController::login(std::string login, std::string password) {
  std::shared_ptr<ApiService> api = ref().read(apiServiceProvider);
  std::shared_ptr<TokenStore> tokens = ref().read(tokenStoreProvider);
  // If the backend call throws, nothing below runs: no token is stored and the state stays as it
  // was.
  std::string token = co_await api->login(std::move(login), std::move(password));
  co_await tokens->set(std::move(token));
  setState(true);
}

QCoro::Task<void> AuthController::loginWithToken(std::string token) {
  std::shared_ptr<TokenStore> tokens = ref().read(tokenStoreProvider);
  co_await tokens->set(std::move(token));
  setState(true);
}

QCoro::Task<void> AuthController::logout() {
  std::shared_ptr<TokenStore> tokens = ref().read(tokenStoreProvider);
  co_await tokens->clear();
  setState(false);
}

const NotifierProvider<AuthController> authProvider{"authProvider"};

}  // namespace kivo
