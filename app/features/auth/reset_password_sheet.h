#pragma once

// The password-reset sheet of the sign-in screen: first a code is requested for a login, ID or
// e-mail, then the code and a new password give a sign-in token, which is the sheet's result
// (a std::string). Dismissing it gives none.

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

#include "app/core/widgets/dialogs.h"

class QLabel;

namespace kivo {

class AppTextField;
class Container;
class GradientButton;
class TextLink;

// The bot the backend sends reset codes through, with its leading at-sign.
inline constexpr const char* kResetBotHandle = "@kivo_vpn_bot";

class ResetPasswordSheet final : public BottomSheet {
  Q_OBJECT

 public:
  ResetPasswordSheet(Container& container, const QString& initialIdentifier,
                     QWidget* parent = nullptr);

  bool codeSent() const { return _codeSent; }
  bool isBusy() const { return _busy; }
  std::optional<QString> channel() const { return _channel; }

  // The explanation and the code field's hint for a stage and channel.
  static QString explanationFor(bool codeSent, const std::optional<QString>& channel);
  static QString codeHintFor(const std::optional<QString>& channel);

 private:
  QCoro::Task<void> _request();
  QCoro::Task<void> _confirm();
  void changeIdentifier();
  void render();

  Container& _container;
  AppTextField* _id = nullptr;
  AppTextField* _code = nullptr;
  AppTextField* _newPassword = nullptr;
  QLabel* _explanation = nullptr;
  QLabel* _error = nullptr;
  GradientButton* _main = nullptr;
  TextLink* _changeIdentifier = nullptr;

  bool _codeSent = false;
  bool _busy = false;
  std::optional<QString> _errorText;
  std::optional<QString> _channel;
};

}  // namespace kivo
