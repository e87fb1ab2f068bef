#pragma once

// The sign-in data of a family login slot, for the owner to pass on: login and password (or the
// one-time note when the backend no longer hands the password out), where to download the
// application, copying everything at once and the password reset.

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "app/core/api/records.h"
#include "app/core/frame/dialogs.h"
#include "app/features/family/family_downloads.h"

class QLabel;
class QVBoxLayout;

namespace engine {
class DesktopFacilities;
}

namespace kivo {

class CredField;
class FlatButton;
class GradientButton;
class MessageBar;

class CredentialsSheet final : public BottomSheet {
  Q_OBJECT

 public:
  using ResetAction = std::function<QCoro::Task<FamilySlotCredentials>()>;

  // `onReset` empty: the slot has no id, so no reset is offered.
  CredentialsSheet(engine::DesktopFacilities& desktop, const QString& label, const QString& login,
                   std::optional<QString> password, ResetAction onReset,
                   std::vector<FamilyDownload> downloads, QWidget* parent = nullptr);

  QString login() const { return _login; }
  std::optional<QString> password() const { return _password; }
  bool isResetting() const { return _resetting; }
  // The sheet's own message bar: the page's bar would stand under the sheet.
  MessageBar& messages() const { return *_messages; }

 private:
  void rebuildSecrets();
  void copy(const QString& text, const QString& label, bool sensitive);
  void copyAll();
  void openUrl(const QString& link);
  QCoro::Task<void> reset();
  void notify(const QString& text, bool error);

  engine::DesktopFacilities& _desktop;
  QString _login;
  std::optional<QString> _password;
  ResetAction _onReset;
  std::vector<FamilyDownload> _downloads;
  bool _resetting = false;

  CredField* _loginField = nullptr;
  CredField* _passwordField = nullptr;
  QWidget* _oneTimeNote = nullptr;
  GradientButton* _copyAll = nullptr;
  FlatButton* _resetButton = nullptr;
  MessageBar* _messages = nullptr;
};

}  // namespace kivo
