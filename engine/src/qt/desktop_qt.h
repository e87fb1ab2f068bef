/*
 * Declares the Qt implementations of the desktop facilities that the plugins install: a
 * NativeFrame over the view's top-level window, a system tray, URL launching, text sharing, file
 * picking and a display query. QtFrame and QtFilePicker hold the view through QPointer, which
 * becomes null when the widget is destroyed, so their calls can see that it is gone. QtSystemTray
 * copies the project to resolve asset paths and tells registered listeners about icon and menu
 * events.
 */
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "engine/desktop.h"
#include "engine/engine_project.h"
#include "engine/frame_window_control.h"
#include "engine/qt/file_picker.h"

class QMenu;
class QSystemTrayIcon;

namespace engine::qtimpl {

// The top-level Qt window that holds the view, whichever it is at the time of the call.
class QtFrame : public NativeFrame {
 public:
  explicit QtFrame(QWidget* view) : _view(view) {}

  void SetSize(WindowSize size) override;
  WindowSize GetSize() override;
  void ApplyLimits(WindowSize minimum, std::optional<WindowSize> maximum) override;
  void SetResizable(bool) override {}  // the limits hold a fixed size
  void SetMaximizable(bool maximizable) override;
  void Center() override;
  void Show() override;
  void Hide() override;
  void Focus() override;
  void Restore() override;
  bool IsMinimized() override;
  bool IsVisible() override;
  void Close() override;

 private:
  // window() is the view's current top-level ancestor, so the frame follows reparenting; null once
  // the view is destroyed.
  QWidget* Window() const { return _view ? _view->window() : nullptr; }

  QPointer<QWidget> _view;
};

class QtSystemTray : public QObject, public SystemTray {
 public:
  explicit QtSystemTray(const EngineProject& project);
  ~QtSystemTray() override;

  void SetIcon(const std::string& assetPath) override;
  void SetToolTip(const std::string& text) override;
  void SetContextMenu(const std::vector<TrayMenuItem>& items) override;
  void PopUpContextMenu() override;
  void Destroy() override;
  void AddListener(TrayListener* listener) override;
  void RemoveListener(TrayListener* listener) override;

 private:
  // Creates the icon on first use and connects its activation signal, so only calls that need an
  // icon create one.
  QSystemTrayIcon& Icon();

  EngineProject _project;
  // Owned; Destroy resets both the icon and the menu.
  std::unique_ptr<QSystemTrayIcon> _icon;
  std::unique_ptr<QMenu> _menu;
  // Not owned; each listener is held at most once.
  std::vector<TrayListener*> _listeners;
};

class QtUrlLauncher : public UrlLauncher {
 public:
  bool Launch(const std::string& url, UrlLaunchMode mode) override;
  // The desktop has no in-app view, so there is nothing to close.
  void CloseInAppView() override {}
};

class QtShare : public Share {
 public:
  void ShareText(const std::string& text, const std::string& subject) override;
};

class QtFilePicker : public FilePicker {
 public:
  QtFilePicker(QWidget* view, qt::FilePickerSeams seams);
  std::vector<std::string> PickFiles(const std::string& title,
                                     const std::vector<FileTypeFilter>& filters,
                                     bool allowMultiple) override;
  std::optional<std::string> PickImage() override;

 private:
  // Shared by PickFiles and PickImage; throws FileRefused when a chosen file lies on a network
  // path.
  std::vector<std::string> Pick(const QString& title, const std::vector<FileTypeFilter>& filters,
                                bool allowMultiple, const QString& startFolder);

  QPointer<QWidget> _view;
  // The constructor fills an empty run hook with the real dialog and an empty drive query with
  // SystemDriveIsRemote.
  qt::FilePickerSeams _seams;
};

class QtDisplayQuery : public DisplayQuery {
 public:
  double MonitorDpi(int x, int y) override;
};

}  // namespace engine::qtimpl
