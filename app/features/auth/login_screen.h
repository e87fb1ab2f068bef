#pragma once

// The sign-in screen, shown while no sign-in token is stored: login and password, a password reset
// that ends signed in, and sign-in confirmed in the browser (Google, Apple) or in Telegram. Every
// way ends in AuthController; the root view then replaces this screen. On a TV the fields and the
// button sit in focusable frames and the reset and social row are left out.
//
// While one sign-in runs every way to start another is disabled. Browser sign-in opens its address
// through the link policy (a refused one ends the attempt and is never polled), then polls every 2
// s; polls never overlap and carry a generation and a QPointer, so a screen that went away or a
// newer attempt ends the loop without another request.

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include "app/core/frame/app_context.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QLabel;

namespace kivo {

class AppTextField;
class GradientButton;
class TextLink;
struct OAuthStart;

namespace login_parts {
class TvField;
class TvFocusable;
class SocialCircle;
}  // namespace login_parts

class LoginScreen final : public QWidget {
  Q_OBJECT

 public:
  explicit LoginScreen(const AppContext& ctx, QWidget* parent = nullptr);
  ~LoginScreen() override;

  bool isBusy() const { return _busy; }
  bool isTvLayout() const { return _tv; }
  std::optional<QString> error() const { return _error; }
  std::optional<QString> pendingProvider() const { return _pendingProvider; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // One way of browser-confirmed sign-in: how it starts, what it polls and when it gives up.
  struct BrowserWay {
    QString label;
    int tries = 0;
    QString timeoutText;
    bool telegram = false;
    std::string provider;  // for oauthStart
  };

  QCoro::Task<void> _submit();
  QCoro::Task<void> _signInSocial(std::string provider, QString label);
  QCoro::Task<void> _telegram();
  QCoro::Task<void> _runBrowserSignIn(BrowserWay way);
  QCoro::Task<void> _loginWith(std::string token);
  QCoro::Task<void> _forgotPassword();
  void _focusForEdit(login_parts::TvField* field);

  QWidget* buildCard();
  QWidget* buildSocialRow();
  void render();

  AppContext _ctx;
  const bool _tv;

  AppTextField* _login = nullptr;
  AppTextField* _password = nullptr;
  login_parts::TvField* _loginFrame = nullptr;
  login_parts::TvField* _passwordFrame = nullptr;
  login_parts::TvFocusable* _signInFrame = nullptr;
  QWidget* _errorRow = nullptr;
  QLabel* _errorText = nullptr;
  GradientButton* _signIn = nullptr;
  TextLink* _forgot = nullptr;
  login_parts::SocialCircle* _telegramButton = nullptr;
  login_parts::SocialCircle* _googleButton = nullptr;
  login_parts::SocialCircle* _appleButton = nullptr;
  QLabel* _pending = nullptr;

  bool _busy = false;
  std::optional<QString> _error;
  std::optional<QString> _pendingProvider;
  // Tags the running browser sign-in; a loop whose tag is no longer current stops.
  uint64_t _signInGeneration = 0;
  bool _autofocusDone = false;
};

}  // namespace kivo
