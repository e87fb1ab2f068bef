#pragma once

// The signed-in state the root view switches on: true while a sign-in token is stored.

#include "app/core/state/provider_container.h"

#include <QCoro/QCoroTask>

#include <string>

namespace kivo {

class AuthController : public Notifier<bool> {
 public:
  bool build() override;
  // Sign-in errors pass through unchanged; the token and the state stay as they were.
  QCoro::Task<void> login(std::string login, std::string password);
  QCoro::Task<void> loginWithToken(std::string token);
  // Clears the token only; nothing is sent to the backend.
  QCoro::Task<void> logout();
};

extern const NotifierProvider<AuthController> authProvider;

}  // namespace kivo
