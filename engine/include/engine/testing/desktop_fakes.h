/*
 * Test doubles for each desktop facility, plus an engine that owns one of each. Every fake stores
 * what it was told in public fields that a test reads or presets. Helpers such as RequestClose,
 * PressPrimary, ClickItem and RenderFrame play the platform's side by calling the registered
 * listeners or the queued callbacks. FakeEngine builds the fakes, keeps typed pointers to them and
 * hands ownership to its DesktopFacilities. Code under test reaches them through desktop(), while
 * the test inspects them directly.
 */
#pragma once

// Fakes of the desktop facilities and of the engine, for tests of code that reaches the desktop
// through the engine. They record what was asked and let a test raise the platform's events.

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/desktop.h"
#include "engine/engine.h"
#include "engine/local_messenger.h"

namespace engine::testing {

// Counts the close requests that close prevention held back.
struct CloseCounter : WindowListener {
  int closes = 0;
  void OnWindowClose() override { ++closes; }
};

// Each command records its operation name in calls before storing the value. Queries (GetSize,
// IsPreventClose, IsMinimized, IsVisible) and listener changes record nothing, so calls holds only
// the commands, in the order they were given.
class FakeWindowControl : public WindowControl {
 public:
  bool initialized = false;
  std::optional<WindowSize> minimumSize, maximumSize;
  // GetSize answers this starting size until SetSize changes it.
  WindowSize size{400, 720};
  bool resizable = true, maximizable = true, centered = false, preventClose = false;
  // No method here sets minimized to true; a test sets it directly. Show and Restore clear it.
  bool visible = false, minimized = false, focused = false, destroyed = false;
  std::vector<std::string> calls;  // operation names in order

  void EnsureInitialized() override {
    calls.push_back("EnsureInitialized");
    initialized = true;
  }
  void SetMinimumSize(WindowSize s) override {
    calls.push_back("SetMinimumSize");
    minimumSize = s;
  }
  void SetMaximumSize(WindowSize s) override {
    calls.push_back("SetMaximumSize");
    maximumSize = s;
  }
  void SetSize(WindowSize s) override {
    calls.push_back("SetSize");
    size = s;
  }
  WindowSize GetSize() override { return size; }
  void SetResizable(bool v) override {
    calls.push_back("SetResizable");
    resizable = v;
  }
  void SetMaximizable(bool v) override {
    calls.push_back("SetMaximizable");
    maximizable = v;
  }
  void Center() override {
    calls.push_back("Center");
    centered = true;
  }
  void SetPreventClose(bool v) override {
    calls.push_back("SetPreventClose");
    preventClose = v;
  }
  bool IsPreventClose() override { return preventClose; }
  void AddListener(WindowListener* l) override { listeners.push_back(l); }
  void RemoveListener(WindowListener* l) override {
    listeners.erase(std::remove(listeners.begin(), listeners.end(), l), listeners.end());
  }
  void Show() override {
    calls.push_back("Show");
    visible = true;
    minimized = false;
  }
  void Hide() override {
    calls.push_back("Hide");
    visible = false;
  }
  void Focus() override {
    calls.push_back("Focus");
    focused = true;
  }
  void Restore() override {
    calls.push_back("Restore");
    minimized = false;
  }
  bool IsMinimized() override { return minimized; }
  bool IsVisible() override { return visible; }
  // Destroy also hides the window, so IsVisible is false afterwards; it leaves the listeners
  // registered.
  void Destroy() override {
    calls.push_back("Destroy");
    destroyed = true;
    visible = false;
  }

  // The user's close button: closes the window unless close prevention holds it back.
  void RequestClose() {
    // Without prevention the window goes away at once and no listener hears of it. With prevention
    // the window's state is untouched and each listener gets OnWindowClose.
    if (!preventClose) {
      destroyed = true;
      visible = false;
      return;
    }
    // The loop runs over a copy, so a listener that removes itself or another listener during the
    // callback does not disturb the iteration.
    for (auto* l : std::vector<WindowListener*>(listeners)) l->OnWindowClose();
  }

  // Not owned: RequestClose calls through these pointers, so a listener must be removed before it
  // is destroyed.
  std::vector<WindowListener*> listeners;
};

// menuBuilds and popUps count calls, so a test can tell a rebuilt menu from an unchanged one.
class FakeSystemTray : public SystemTray {
 public:
  std::string icon;
  std::string toolTip;
  std::vector<TrayMenuItem> menu;
  int menuBuilds = 0;
  int popUps = 0;
  bool destroyed = false;
  // Asset keys for which SetIcon throws, to exercise failure paths.
  std::vector<std::string> unreadableIcons;

  // A listed key throws TrayError before icon is touched, so the previous icon stays.
  void SetIcon(const std::string& assetPath) override {
    if (std::find(unreadableIcons.begin(), unreadableIcons.end(), assetPath) !=
        unreadableIcons.end()) {
      throw TrayError("cannot read tray icon " + assetPath);
    }
    icon = assetPath;
  }
  void SetToolTip(const std::string& text) override { toolTip = text; }
  void SetContextMenu(const std::vector<TrayMenuItem>& items) override {
    menu = items;
    ++menuBuilds;
  }
  void PopUpContextMenu() override { ++popUps; }
  void Destroy() override { destroyed = true; }
  void AddListener(TrayListener* l) override { listeners.push_back(l); }
  void RemoveListener(TrayListener* l) override {
    listeners.erase(std::remove(listeners.begin(), listeners.end(), l), listeners.end());
  }

  void PressPrimary() {
    for (auto* l : std::vector<TrayListener*>(listeners)) l->OnTrayIconMouseDown();
  }
  void PressSecondary() {
    for (auto* l : std::vector<TrayListener*>(listeners)) l->OnTrayIconRightMouseDown();
  }
  // Clicks the menu item with this key; false when the menu has none.
  bool ClickItem(const std::string& key) {
    // Separators never match, even when their key equals the one asked for.
    auto it = std::find_if(menu.begin(), menu.end(),
                           [&](const TrayMenuItem& i) { return !i.separator && i.key == key; });
    if (it == menu.end()) return false;
    // The item is copied before any listener runs. A listener may call SetContextMenu, which
    // replaces menu and would leave a reference into it dangling.
    TrayMenuItem item = *it;
    for (auto* l : std::vector<TrayListener*>(listeners)) l->OnTrayMenuItemClick(item);
    return true;
  }

  std::vector<TrayListener*> listeners;
};

class FakeUrlLauncher : public UrlLauncher {
 public:
  struct Launched {
    std::string url;
    UrlLaunchMode mode;
  };
  std::vector<Launched> launched;
  int inAppCloses = 0;
  // Decides which addresses open; all of them by default.
  std::function<bool(const std::string&, UrlLaunchMode)> opens;

  // With no opens function every launch succeeds. A refused launch returns false and is not added
  // to launched.
  bool Launch(const std::string& url, UrlLaunchMode mode) override {
    bool ok = opens ? opens(url, mode) : true;
    if (ok) launched.push_back({url, mode});
    return ok;
  }
  void CloseInAppView() override { ++inAppCloses; }
};

class FakeShare : public Share {
 public:
  std::vector<std::pair<std::string, std::string>> shared;  // text, subject
  void ShareText(const std::string& text, const std::string& subject) override {
    shared.emplace_back(text, subject);
  }
};

class FakeFilePicker : public FilePicker {
 public:
  std::vector<std::string> nextFiles;
  std::optional<std::string> nextImage;
  // Set: the picker refuses the chosen file with this text.
  std::optional<std::string> refusal;
  int requests = 0;
  // Ignores its arguments and returns nextFiles, unchanged, on every call; refusal applies only to
  // PickImage.
  std::vector<std::string> PickFiles(const std::string&, const std::vector<FileTypeFilter>&,
                                     bool) override {
    ++requests;
    return nextFiles;
  }
  std::optional<std::string> PickImage() override {
    ++requests;
    // requests is counted even when the pick is refused.
    if (refusal) throw FileRefused(*refusal);
    return nextImage;
  }
};

class FakeDisplayQuery : public DisplayQuery {
 public:
  double dpi = 96;
  // Every monitor reports the same value, 96 unless a test changes dpi.
  double MonitorDpi(int, int) override { return dpi; }
};

// An engine with a LocalMessenger and every facility faked; RenderFrame() plays the next frame.
class FakeEngine : public Engine {
 public:
  // Keeps a typed pointer to each fake before moving it into _desktop, which then owns it. Each
  // pointer stays valid for as long as _desktop holds that fake.
  explicit FakeEngine(EngineProject project = EngineProject("data"))
      : _project(std::move(project)) {
    auto window = std::make_unique<FakeWindowControl>();
    auto tray = std::make_unique<FakeSystemTray>();
    auto urls = std::make_unique<FakeUrlLauncher>();
    auto share = std::make_unique<FakeShare>();
    auto files = std::make_unique<FakeFilePicker>();
    auto display = std::make_unique<FakeDisplayQuery>();
    windowControl = window.get();
    systemTray = tray.get();
    urlLauncher = urls.get();
    sharer = share.get();
    filePicker = files.get();
    displayQuery = display.get();
    _desktop.SetWindowControl(std::move(window));
    _desktop.SetSystemTray(std::move(tray));
    _desktop.SetUrlLauncher(std::move(urls));
    _desktop.SetShare(std::move(share));
    _desktop.SetFilePicker(std::move(files));
    _desktop.SetDisplayQuery(std::move(display));
  }

  BinaryMessenger& messenger() override { return localMessenger; }
  DesktopFacilities& desktop() override { return _desktop; }
  const EngineProject& project() const override { return _project; }
  // The same name always gets the same registrar: the first request creates it and later ones
  // return it. A deque keeps earlier registrars at their addresses when a new one is appended, so
  // references already handed out stay valid.
  PluginRegistrar& GetRegistrarForPlugin(const std::string& name) override {
    for (auto& r : _registrars) {
      if (r.name() == name) return r;
    }
    return _registrars.emplace_back(*this, name);
  }
  // Names come out in the order they were first requested.
  std::vector<std::string> RegisteredPluginNames() const override {
    std::vector<std::string> names;
    for (const auto& r : _registrars) names.push_back(r.name());
    return names;
  }
  void SetNextFrameCallback(std::function<void()> callback) override {
    _frameCallbacks.push_back(std::move(callback));
  }
  void ReloadSystemFonts() override { ++fontReloads; }
  void* viewObject() const override { return view; }

  void RenderFrame() {
    // Callbacks are moved out before any of them runs. One that schedules another frame callback
    // therefore queues it for the next RenderFrame, not this one. clear() puts the moved-from
    // vector into a known empty state.
    auto callbacks = std::move(_frameCallbacks);
    _frameCallbacks.clear();
    for (auto& cb : callbacks) {
      // Empty callbacks are skipped.
      if (cb) cb();
    }
  }

  LocalMessenger localMessenger;
  FakeWindowControl* windowControl;
  FakeSystemTray* systemTray;
  FakeUrlLauncher* urlLauncher;
  FakeShare* sharer;
  FakeFilePicker* filePicker;
  FakeDisplayQuery* displayQuery;
  int fontReloads = 0;
  void* view = nullptr;  // a test may hand in a QWidget for code that builds in the view

 private:
  EngineProject _project;
  DesktopFacilities _desktop;
  std::deque<PluginRegistrar> _registrars;
  std::vector<std::function<void()>> _frameCallbacks;
};

}  // namespace engine::testing
