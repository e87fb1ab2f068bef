#pragma once

// The desktop facilities the module uses through the engine: window control, system tray, URL
// opening, sharing, file and image picking and the display query. Each is a small interface; the
// engine supplies the platform's implementation once its plugin is registered, and tests supply
// fakes (engine/testing/desktop_fakes.h). Asking for a facility whose plugin was never registered
// throws std::logic_error.
//
// The Qt tray does not attach its menu to the icon (the module pops it up on a secondary press);
// URL opening refuses local files and on Windows goes through the desktop's unelevated shell
// (desktop_user_shell.h); sharing puts the text on the clipboard. The file dialog is the
// toolkit's own, read-only, and refuses a file on a network share (engine/qt/file_picker.h).

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {

struct WindowSize {
  double width = 0;  // logical pixels
  double height = 0;
  bool operator==(const WindowSize&) const = default;
};

class WindowListener {
 public:
  virtual ~WindowListener() = default;
  // A close request that close prevention held back.
  virtual void OnWindowClose() {}
};

class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual void EnsureInitialized() = 0;
  virtual void SetMinimumSize(WindowSize size) = 0;
  virtual void SetMaximumSize(WindowSize size) = 0;
  virtual void SetSize(WindowSize size) = 0;
  virtual WindowSize GetSize() = 0;
  virtual void SetResizable(bool resizable) = 0;
  virtual void SetMaximizable(bool maximizable) = 0;
  virtual void Center() = 0;
  // While set, a close request does not close the window but reaches the listeners.
  virtual void SetPreventClose(bool prevent) = 0;
  virtual bool IsPreventClose() = 0;
  virtual void AddListener(WindowListener* listener) = 0;
  virtual void RemoveListener(WindowListener* listener) = 0;
  // Shows the window, restoring it first when it is minimised.
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void Focus() = 0;
  virtual void Restore() = 0;
  virtual bool IsMinimized() = 0;
  virtual bool IsVisible() = 0;
  // Closes the window for good, whatever close prevention says.
  virtual void Destroy() = 0;
};

struct TrayMenuItem {
  std::string key;
  std::string label;
  bool separator = false;

  static TrayMenuItem Item(std::string key, std::string label) {
    return TrayMenuItem{std::move(key), std::move(label), false};
  }
  static TrayMenuItem Separator() { return TrayMenuItem{"", "", true}; }
  bool operator==(const TrayMenuItem&) const = default;
};

class TrayListener {
 public:
  virtual ~TrayListener() = default;
  virtual void OnTrayIconMouseDown() {}       // primary button
  virtual void OnTrayIconRightMouseDown() {}  // secondary button
  virtual void OnTrayMenuItemClick(const TrayMenuItem& /*item*/) {}
};

class TrayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SystemTray {
 public:
  virtual ~SystemTray() = default;
  // `assetPath` is an asset key such as "assets/icon/tray_icon.ico"; throws TrayError when the
  // icon cannot be read.
  virtual void SetIcon(const std::string& assetPath) = 0;
  virtual void SetToolTip(const std::string& text) = 0;
  virtual void SetContextMenu(const std::vector<TrayMenuItem>& items) = 0;
  virtual void PopUpContextMenu() = 0;
  virtual void Destroy() = 0;
  virtual void AddListener(TrayListener* listener) = 0;
  virtual void RemoveListener(TrayListener* listener) = 0;
};

enum class UrlLaunchMode { kExternalApplication, kInAppView };

class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;
  // False when nothing could open the address.
  virtual bool Launch(const std::string& url, UrlLaunchMode mode) = 0;
  // Does nothing where the platform has no in-app view.
  virtual void CloseInAppView() = 0;
};

class Share {
 public:
  virtual ~Share() = default;
  virtual void ShareText(const std::string& text, const std::string& subject) = 0;
};

struct FileTypeFilter {
  std::string label;
  std::vector<std::string> extensions;  // without the dot
};

// A chosen file the picker does not hand over (one on a network share); what() is the text for
// the person at the window.
class FileRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FilePicker {
 public:
  virtual ~FilePicker() = default;
  // Full paths of the chosen files (UTF-8); empty when the user cancelled. Both throw
  // FileRefused for a chosen file that must not be opened.
  virtual std::vector<std::string> PickFiles(const std::string& title,
                                             const std::vector<FileTypeFilter>& filters,
                                             bool allowMultiple) = 0;
  virtual std::optional<std::string> PickImage() = 0;
};

class DisplayQuery {
 public:
  virtual ~DisplayQuery() = default;
  // Dots per inch of the monitor nearest to the point (logical pixels); 96 means 100 %.
  virtual double MonitorDpi(int x, int y) = 0;
};

// The facilities of one engine; a facility is present once its plugin is registered.
class DesktopFacilities {
 public:
  WindowControl& windowControl() const { return Need(_windowControl, "window control"); }
  SystemTray& systemTray() const { return Need(_systemTray, "system tray"); }
  UrlLauncher& urlLauncher() const { return Need(_urlLauncher, "URL opening"); }
  Share& share() const { return Need(_share, "share"); }
  FilePicker& filePicker() const { return Need(_filePicker, "file dialog"); }
  DisplayQuery& displayQuery() const { return Need(_displayQuery, "display query"); }

  bool hasWindowControl() const { return _windowControl != nullptr; }
  bool hasSystemTray() const { return _systemTray != nullptr; }
  bool hasUrlLauncher() const { return _urlLauncher != nullptr; }
  bool hasShare() const { return _share != nullptr; }
  bool hasFilePicker() const { return _filePicker != nullptr; }

  void SetWindowControl(std::unique_ptr<WindowControl> f) { _windowControl = std::move(f); }
  void SetSystemTray(std::unique_ptr<SystemTray> f) { _systemTray = std::move(f); }
  void SetUrlLauncher(std::unique_ptr<UrlLauncher> f) { _urlLauncher = std::move(f); }
  void SetShare(std::unique_ptr<Share> f) { _share = std::move(f); }
  void SetFilePicker(std::unique_ptr<FilePicker> f) { _filePicker = std::move(f); }
  void SetDisplayQuery(std::unique_ptr<DisplayQuery> f) { _displayQuery = std::move(f); }

 private:
  template <typename T>
  static T& Need(const std::unique_ptr<T>& facility, const char* name) {
    if (!facility) throw std::logic_error(std::string("no ") + name + " plugin is registered");
    return *facility;
  }

  std::unique_ptr<WindowControl> _windowControl;
  std::unique_ptr<SystemTray> _systemTray;
  std::unique_ptr<UrlLauncher> _urlLauncher;
  std::unique_ptr<Share> _share;
  std::unique_ptr<FilePicker> _filePicker;
  std::unique_ptr<DisplayQuery> _displayQuery;
};

}  // namespace engine
