/*
 * Implements the tray facility on QSystemTrayIcon. Icon() creates the icon lazily and connects its
 * activation to the listeners: a primary click reports a mouse down, a context click a right mouse
 * down. SetIcon checks the asset and the tray and throws TrayError before anything is shown. Each
 * SetContextMenu builds a new menu, shown only by PopUpContextMenu. Destroy drops the icon and
 * menu; a later Icon() call makes a fresh icon without the old image or tooltip.
 */
#include <QAction>
#include <QCursor>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <algorithm>

#include "desktop_qt.h"

namespace engine::qtimpl {

QtSystemTray::QtSystemTray(const EngineProject& project) : _project(project) {}

QtSystemTray::~QtSystemTray() = default;

QSystemTrayIcon& QtSystemTray::Icon() {
  if (!_icon) {
    _icon = std::make_unique<QSystemTrayIcon>();
    // The tray is the connection's context, so the connection ends when the tray object is
    // destroyed.
    QObject::connect(_icon.get(), &QSystemTrayIcon::activated, this,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                       // Listeners are copied first so that one may register or unregister during
                       // the call.
                       auto listeners = _listeners;
                       if (reason == QSystemTrayIcon::Trigger) {
                         for (auto* l : listeners) l->OnTrayIconMouseDown();
                       } else if (reason == QSystemTrayIcon::Context) {
                         for (auto* l : listeners) l->OnTrayIconRightMouseDown();
                       }
                     });
  }
  return *_icon;
}

void QtSystemTray::SetIcon(const std::string& assetPath) {
  // The asset name is resolved to a file path through the project.
  QString path = QString::fromStdString(_project.AssetPath(assetPath));
  QIcon icon(path);
  // An icon from a missing or unreadable file has no sizes; both checks refuse it before any icon
  // is created.
  if (!QFileInfo::exists(path) || icon.availableSizes().isEmpty()) {
    throw TrayError("cannot read the tray icon " + path.toStdString());
  }
  // Without a tray the icon would show nowhere, and a window hidden to it could not come back.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    throw TrayError("no system tray is available for the icon " + path.toStdString());
  }
  // Creates the icon here if it does not exist yet.
  Icon().setIcon(icon);
  Icon().show();
}

void QtSystemTray::SetToolTip(const std::string& text) {
  Icon().setToolTip(QString::fromStdString(text));
}

void QtSystemTray::SetContextMenu(const std::vector<TrayMenuItem>& items) {
  auto menu = std::make_unique<QMenu>();
  for (const auto& item : items) {
    if (item.separator) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(QString::fromStdString(item.label));
    // The item is captured by value, so listeners get it as it was when the menu was built; the
    // copy lets them change the list.
    QObject::connect(action, &QAction::triggered, this, [this, item] {
      for (auto* l : std::vector<TrayListener*>(_listeners)) l->OnTrayMenuItemClick(item);
    });
  }
  // The module pops the menu up itself on a secondary press, so it is not attached to the icon.
  _menu = std::move(menu);
}

void QtSystemTray::PopUpContextMenu() {
  // Opens at the cursor; nothing happens before any SetContextMenu or after Destroy.
  if (_menu) _menu->popup(QCursor::pos());
}

void QtSystemTray::Destroy() {
  if (_icon) _icon->hide();
  _icon.reset();
  _menu.reset();
}

void QtSystemTray::AddListener(TrayListener* listener) {
  // A second add of the same listener is ignored.
  if (std::find(_listeners.begin(), _listeners.end(), listener) == _listeners.end()) {
    _listeners.push_back(listener);
  }
}

void QtSystemTray::RemoveListener(TrayListener* listener) {
  _listeners.erase(std::remove(_listeners.begin(), _listeners.end(), listener), _listeners.end());
}

}  // namespace engine::qtimpl
