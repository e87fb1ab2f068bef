#pragma once

// The password-reset sheet of the sign-in screen: first a code is requested for a login, ID or
// e-mail, then the code and a new password give a sign-in token, which is the sheet's result (a
// std::string). Dismissing it gives none; a token that arrives after the sheet was dismissed is
// dropped.

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

#include "app/core/frame/code_sheet.h"

namespace kivo {

class AppTextField;
class Container;

// The bot the backend sends reset codes through, with its leading at-sign.
inline constexpr const char* kResetBotHandle = "@kivo_vpn_bot";

class ResetPasswordSheet final : public CodeSheet {
  Q_OBJECT

 public:
  ResetPasswordSheet(Container& container, const QString& initialIdentifier,
                     QWidget* parent = nullptr);

  std::optional<QString> channel() const { return _channel; }

  // The explanation and the code field's hint for a stage and channel.
  static QString explanationFor(bool codeSent, const std::optional<QString>& channel);
  static QString codeHintFor(const std::optional<QString>& channel);

 private:
  QCoro::Task<void> _request() override;
  QCoro::Task<void> _confirm() override;
  QString explanation() const override;
  void renderFields() override;

  Container& _container;
  AppTextField* _id = nullptr;
  AppTextField* _code = nullptr;
  AppTextField* _newPassword = nullptr;

  std::optional<QString> _channel;
};

}  // namespace kivo
