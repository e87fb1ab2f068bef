#include "app/core/desktop/desktop_shell.h"

#include <exception>

#include "app/core/diagnostics/log_store.h"
#include "app/core/flows/tunnel_connector.h"
#include "app/core/state/time_source.h"
#include "app/core/vpn/awg_vpn.h"
#include "app/core/vpn/tunnel_status_poll.h"

namespace kivo {
namespace {

constexpr char kConnectedWord[] = "connected";
constexpr char kLogTag[] = "desktop";

// Never destroyed at process exit: by then the engine and its facilities, which the shell
// holds, are gone. shutdown() ends it earlier where that is wanted (tests).
DesktopShell*& runningShell() {
  static DesktopShell* shell = nullptr;
  return shell;
}

}  // namespace

DesktopShell::DesktopShell(Container& container, engine::DesktopFacilities& desktop)
    : _container(container),
      _desktop(desktop),
      _connector(std::make_unique<TunnelConnector>(container)) {}

DesktopShell::~DesktopShell() {
  _pollTimer.reset();
  if (_listening) {
    // The facilities may already be gone when the engine went first; they are not touched then.
    if (_desktop.hasWindowControl()) _desktop.windowControl().RemoveListener(this);
    if (_desktop.hasSystemTray()) _desktop.systemTray().RemoveListener(this);
  }
}

DesktopShell* DesktopShell::instance() { return runningShell(); }

void DesktopShell::shutdown() {
  delete runningShell();
  runningShell() = nullptr;
}

std::vector<engine::TrayMenuItem> DesktopShell::menuFor(bool connected) {
  using engine::TrayMenuItem;
  std::vector<TrayMenuItem> items;
  items.push_back(TrayMenuItem::Item("show", "Открыть"));
  items.push_back(TrayMenuItem::Separator());
  if (connected) {
    items.push_back(TrayMenuItem::Item("disconnect", "Отключить"));
  } else {
    items.push_back(TrayMenuItem::Item("connect", "Подключить"));
  }
  items.push_back(TrayMenuItem::Separator());
  items.push_back(TrayMenuItem::Item("exit", "Выход"));
  return items;
}

std::string DesktopShell::toolTipFor(bool connected) {
  return connected ? "Kivo — подключено" : "Kivo — отключено";
}

std::string DesktopShell::iconFor(bool connected) { return connected ? kActiveIcon : kIdleIcon; }

QCoro::Task<void> DesktopShell::init(Container& container, engine::DesktopFacilities& desktop) {
  engine::WindowControl& window = desktop.windowControl();
  window.EnsureInitialized();
  window.SetMinimumSize(kMinimumSize);
  window.SetMaximumSize(kMaximumSize);
  window.SetSize(kInitialSize);
  window.SetResizable(true);
  window.SetMaximizable(false);
  window.Center();

  std::unique_ptr<DesktopShell> created(new DesktopShell(container, desktop));
  DesktopShell* shell = created.get();

  // The icon goes up before close prevention: without a tray the window would have no way back
  // once hidden, so a missing tray or an unreadable icon leaves the close button closing it.
  engine::SystemTray& tray = desktop.systemTray();
  tray.SetIcon(kIdleIcon);
  tray.SetToolTip("Kivo");

  window.SetPreventClose(true);
  window.AddListener(shell);
  tray.AddListener(shell);
  shell->_listening = true;
  shutdown();
  runningShell() = created.release();

  std::weak_ptr<bool> alive = shell->_alive;
  const bool connected = co_await _readConnected();
  if (alive.expired()) co_return;
  try {
    shell->_applyState(connected);
  } catch (const std::exception& e) {
    LogStore::i().add(std::string("tray state not applied: ") + e.what(), kLogTag);
  }
  shell->_startPoll();
}

QCoro::Task<bool> DesktopShell::_readConnected() {
  try {
    const std::string status = co_await AwgVpn::status();
    co_return status == kConnectedWord;
  } catch (...) {
    co_return false;
  }
}

void DesktopShell::_startPoll() {
  _pollTimer = TimeSource::current().every(kPollInterval, [this] {
    // A read still under way when the next tick comes lets that tick pass.
    if (_polling) return;
    _polling = true;
    auto pass = _pollStatus(_alive);
    (void)pass;
  });
}

QCoro::Task<void> DesktopShell::_pollStatus(std::weak_ptr<bool> alive) {
  // Any failure skips the rest of the pass: the tray keeps what it showed.
  try {
    const std::string status = co_await AwgVpn::status();
    if (alive.expired()) co_return;
    const bool connected = status == kConnectedWord;
    _desktop.systemTray().SetToolTip(toolTipFor(connected));
    _applyState(connected);
  } catch (...) {
  }
  if (!alive.expired()) _polling = false;
}

void DesktopShell::_applyState(bool connected) {
  if (_applied == connected) return;
  _applied = connected;
  _buildMenu(connected);
  _desktop.systemTray().SetIcon(iconFor(connected));
}

void DesktopShell::_buildMenu(bool connected) {
  _desktop.systemTray().SetContextMenu(menuFor(connected));
}

void DesktopShell::OnTrayIconMouseDown() { _showWindow(); }

void DesktopShell::OnTrayIconRightMouseDown() { _desktop.systemTray().PopUpContextMenu(); }

void DesktopShell::onTrayMenuItemClick(const engine::TrayMenuItem& item) {
  if (item.key == "show") {
    _showWindow();
  } else if (item.key == "connect") {
    auto task = _connect();
    (void)task;
  } else if (item.key == "disconnect") {
    auto task = _disconnect();
    (void)task;
  } else if (item.key == "exit") {
    _exit();
  }
}

void DesktopShell::_showWindow() {
  engine::WindowControl& window = _desktop.windowControl();
  if (window.IsMinimized()) window.Restore();
  window.Show();
  window.Focus();
}

QCoro::Task<void> DesktopShell::_connect() {
  // Failures are left to the next poll to show in the tray; the home screen owns the messages,
  // the diagnostics lines and the failover of a connect.
  std::optional<int64_t> server;
  try {
    server = TunnelConnector::savedServer(_container);
  } catch (...) {
    co_return;
  }
  co_await _connector->connect(server);
}

QCoro::Task<void> DesktopShell::_disconnect() { co_await TunnelStatusPoll::disconnect(); }

void DesktopShell::_exit() {
  // The tunnel stays up: its service keeps running, and the next start reads the state back.
  // The poll ends here, so nothing puts the tray back up while the process winds down.
  _pollTimer.reset();
  _alive = std::make_shared<bool>(true);
  engine::WindowControl& window = _desktop.windowControl();
  window.SetPreventClose(false);
  _desktop.systemTray().Destroy();
  window.Destroy();
}

void DesktopShell::onWindowClose() {
  engine::WindowControl& window = _desktop.windowControl();
  if (window.IsPreventClose()) window.Hide();
}

}  // namespace kivo
