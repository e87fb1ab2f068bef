#pragma once

// The desktop window and tray shell: window size limits, close to the tray, the tray icon, tooltip
// and menu kept in step with the tunnel by a 3 s status poll. Started once by the module entry,
// after the container exists and before the root view runs; lives for the whole run.
//
// `init` sets the limits, then the tray, and turns close prevention on only once the tray is up, so
// a missing tray plugin, an unreadable icon or a system without a tray fails it with the close
// button still closing the window. The tray's connect is the shared TunnelConnector (no poll, no
// log line, no message) and its disconnect the status poll's; the next poll shows either outcome.
// Exit ends the poll and the tray, never the tunnel. Running passes hold a weak token, so a shell
// shut down is never touched after a suspension.

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/desktop.h"

namespace kivo {

class Container;
class PeriodicTimer;
class TunnelConnector;

class DesktopShell : public engine::WindowListener, public engine::TrayListener {
 public:
  static constexpr engine::WindowSize kMinimumSize{400, 720};
  static constexpr engine::WindowSize kMaximumSize{500, 880};
  static constexpr engine::WindowSize kInitialSize{400, 720};
  static constexpr const char* kIdleIcon = "assets/icon/tray_icon.ico";
  static constexpr const char* kActiveIcon = "assets/icon/tray_icon_active.ico";
  static constexpr std::chrono::milliseconds kPollInterval{3000};

  // Sets the window up, shows the tray and starts the status poll. A failure before the poll
  // starts (no window control, no tray, an unreadable icon) reaches the caller; close
  // prevention is switched on only once the tray icon is up, so the window can always be closed.
  static QCoro::Task<void> init(Container& container, engine::DesktopFacilities& desktop);
  // The running shell, or nullptr before init (tests).
  static DesktopShell* instance();
  // Stops the running shell: the poll ends and the listeners are removed (tests).
  static void shutdown();

  ~DesktopShell() override;

  // The tray menu, tooltip and icon for a tunnel state.
  static std::vector<engine::TrayMenuItem> menuFor(bool connected);
  static std::string toolTipFor(bool connected);
  static std::string iconFor(bool connected);

  void onWindowClose();
  void onTrayMenuItemClick(const engine::TrayMenuItem& item);

  // The state last applied to the tray; none before the first application.
  std::optional<bool> appliedState() const { return _applied; }

  // engine::WindowListener, engine::TrayListener
  void OnWindowClose() override { onWindowClose(); }
  void OnTrayIconMouseDown() override;
  void OnTrayIconRightMouseDown() override;
  void OnTrayMenuItemClick(const engine::TrayMenuItem& item) override { onTrayMenuItemClick(item); }

 private:
  DesktopShell(Container& container, engine::DesktopFacilities& desktop);

  static QCoro::Task<bool> _readConnected();
  void _startPoll();
  QCoro::Task<void> _pollStatus(std::weak_ptr<bool> alive);
  void _applyState(bool connected);
  void _buildMenu(bool connected);
  void _showWindow();
  QCoro::Task<void> _connect();
  static QCoro::Task<void> _disconnect();
  void _exit();

  Container& _container;
  engine::DesktopFacilities& _desktop;
  // Gone with the shell, so a connect still waiting for its configuration starts no tunnel.
  std::unique_ptr<TunnelConnector> _connector;
  std::optional<bool> _applied;
  bool _polling = false;
  std::unique_ptr<PeriodicTimer> _pollTimer;
  // Dropped with the shell, so a pass still running sees that the shell has gone.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  bool _listening = false;
};

}  // namespace kivo
