#pragma once

// The settings page behind the main shell's settings button: the signed-in account, the recovery
// e-mail, the notification switch, the pages of devices, split tunnelling and diagnostics, the
// update check (through the module's one update flow) and the sign-out. Signing out here leaves a
// running tunnel running.
//
// The notification switch changes at once; its saves and push registrations run one after another
// in a queue that keeps only the latest pending value and outlives the page. Sign-out takes the
// controller and push service while the page lives, withdraws push (awaited), pops to the first
// page and signs out.

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

#include "app/core/api/records.h"
#include "app/core/frame/app_context.h"
#include "app/core/widgets/gradient_scaffold.h"
#include "app/core/widgets/toggle_switch.h"

class QLabel;

namespace kivo {

class ElidedLabel;
class PreferencesStore;
class PushService;
class ToggleSwitch;
class ViewWatcher;

class SettingsScreen final : public GradientScaffold {
  Q_OBJECT

 public:
  explicit SettingsScreen(AppContext& ctx, QWidget* parent = nullptr);
  ~SettingsScreen() override;

  bool notificationsOn() const { return _notify; }
  bool isCheckingUpdate() const { return _checkingUpdate; }
  std::optional<QString> versionLabel() const { return _versionLabel; }

  // "<version> (<build>)" of the running application, none when it cannot be read.
  static std::optional<QString> readVersionLabel();
  static QString emailSubtitle(const std::optional<Account>& account);
  static QString versionSubtitle(const std::optional<QString>& versionLabel);

 private:
  void _setNotify(bool value);
  QCoro::Task<void> _checkUpdate();
  QCoro::Task<void> _logout();
  void openPage(QWidget* page);
  void render();

  AppContext _ctx;
  ViewWatcher* _watcher;
  QLabel* _avatar = nullptr;
  ElidedLabel* _name = nullptr;
  ElidedLabel* _accountEmail = nullptr;
  QLabel* _emailSubtitle = nullptr;
  ToggleSwitch* _notifySwitch = nullptr;
  QWidget* _updateRow = nullptr;

  bool _notify = true;
  std::optional<QString> _versionLabel;
  bool _checkingUpdate = false;
  // Switch changes are saved and synced one after another, in the order they were made.
  struct NotifyQueue;
  std::shared_ptr<NotifyQueue> _notifyQueue;
  static QCoro::Task<void> drainNotifyQueue(std::shared_ptr<NotifyQueue> queue,
                                            std::shared_ptr<PreferencesStore> prefs,
                                            std::shared_ptr<PushService> push);
};

}  // namespace kivo
