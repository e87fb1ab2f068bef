// The engine of the Qt-less Windows build: no module, a plain child window as the view, a
// working messenger, the next-frame callback, window control on the host's frame and the
// message loop. Enough for the host's window and mode checks.

#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/frame_window_control.h"
#include "engine/local_messenger.h"
#include "engine/plugins.h"
#include "engine/view_controller.h"

namespace engine {
namespace {

constexpr wchar_t kViewClassName[] = L"KivoEngineViewWindow";
// A private message in the application range; posting it makes the view window run the queued
// next-frame callbacks from the message loop rather than inside SetNextFrameCallback.
constexpr UINT kFrameMessage = WM_APP + 1;

// Frames are driven by kFrameMessage posted to the view window, whose procedure finds this object
// through the window's GWLP_USERDATA.
class MinimalEngine : public Engine {
 public:
  explicit MinimalEngine(const EngineProject& project) : _project(project) {}

  BinaryMessenger& messenger() override { return _messenger; }
  DesktopFacilities& desktop() override { return _desktop; }
  const EngineProject& project() const override { return _project; }
  // A second call with the same name returns the same registrar. The deque keeps references to
  // earlier registrars valid when a new one is appended, which a vector would not.
  PluginRegistrar& GetRegistrarForPlugin(const std::string& name) override {
    for (auto& registrar : _registrars) {
      if (registrar.name() == name) return registrar;
    }
    return _registrars.emplace_back(*this, name);
  }
  std::vector<std::string> RegisteredPluginNames() const override {
    std::vector<std::string> names;
    for (const auto& registrar : _registrars) names.push_back(registrar.name());
    return names;
  }
  // Each call posts one message. When several callbacks are queued before it arrives, the first
  // RenderFrame runs them all and later messages find the list empty. With no view, the callback
  // waits until a later call posts.
  void SetNextFrameCallback(std::function<void()> callback) override {
    _frameCallbacks.push_back(std::move(callback));
    if (_view) PostMessageW(_view, kFrameMessage, 0, 0);
  }
  void ReloadSystemFonts() override {}
  void* viewObject() const override { return nullptr; }

  void SetView(HWND view) { _view = view; }
  HWND view() const { return _view; }

  void RenderFrame() {
    // The list is taken out first, so a callback that calls SetNextFrameCallback lands in the
    // fresh list for the next message instead of in the loop being run.
    auto callbacks = std::move(_frameCallbacks);
    // A moved-from vector is only in a valid but unspecified state; clear() makes sure it is
    // empty.
    _frameCallbacks.clear();
    for (auto& callback : callbacks) {
      if (callback) callback();
    }
  }

 private:
  EngineProject _project;
  LocalMessenger _messenger;
  DesktopFacilities _desktop;
  std::deque<PluginRegistrar> _registrars;
  std::vector<std::function<void()>> _frameCallbacks;
  HWND _view = nullptr;
};

// The user data is zero until the constructor sets it after CreateWindowExW, and again once the
// destructor clears it; frame messages arriving then are dropped.
LRESULT CALLBACK ViewWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* engine = reinterpret_cast<MinimalEngine*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case kFrameMessage:
      if (engine) engine->RenderFrame();
      return 0;
    // Only the invalid rectangle is filled, with a brush made and deleted on each paint.
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      HBRUSH brush = CreateSolidBrush(RGB(0x0B, 0x10, 0x1E));
      FillRect(dc, &paint.rcPaint, brush);
      DeleteObject(brush);
      EndPaint(window, &paint);
      return 0;
    }
    // Returning nonzero marks the background as handled, so the default erase is skipped and
    // WM_PAINT alone fills the area.
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

void RegisterViewClass() {
  // Registration happens once per process; if RegisterClassW fails, the flag stays false and the
  // next view tries again.
  static bool registered = false;
  if (registered) return;
  WNDCLASSW cls{};
  cls.lpfnWndProc = ViewWindowProc;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  cls.lpszClassName = kViewClassName;
  registered = RegisterClassW(&cls) != 0;
}

}  // namespace

struct ViewController::Impl {
  std::unique_ptr<MinimalEngine> engine;
  HWND view = nullptr;
  std::string error;
};

ViewController::ViewController(int width, int height, const EngineProject& project)
    : _impl(std::make_unique<Impl>()) {
  RegisterViewClass();
  // A pop-up until the host attaches it as a child of its window.
  _impl->view = CreateWindowExW(0, kViewClassName, L"", WS_POPUP, 0, 0, width, height, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
  // On failure no engine is made, so engine() returns null and the host reads error().
  if (_impl->view == nullptr) {
    _impl->error = "cannot create the view window: error " + std::to_string(GetLastError());
    return;
  }
  _impl->engine = std::make_unique<MinimalEngine>(project);
  _impl->engine->SetView(_impl->view);
  // The pointer is set only after creation, so messages sent during CreateWindowExW see null.
  SetWindowLongPtrW(_impl->view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(_impl->engine.get()));
}

ViewController::~ViewController() {
  if (_impl->view) {
    // The user data is cleared before DestroyWindow so that messages sent during destruction do
    // not reach the engine, which Impl destroys after this body.
    SetWindowLongPtrW(_impl->view, GWLP_USERDATA, 0);
    DestroyWindow(_impl->view);
  }
}

Engine* ViewController::engine() const { return _impl->engine.get(); }
void* ViewController::nativeView() const { return _impl->view; }
void* ViewController::viewObject() const { return nullptr; }
// The minimal engine's view is a plain Win32 child; the host's reparenting is all it needs.
void ViewController::EmbedInto(void*) {}
const std::string& ViewController::error() const { return _impl->error; }

void ViewController::ForceRedraw() {
  // Marks the whole client area as needing paint, without an erase; the next WM_PAINT repaints it.
  if (_impl->view) InvalidateRect(_impl->view, nullptr, FALSE);
}

std::optional<intptr_t> ViewController::HandleTopLevelWindowProc(void* window, unsigned message,
                                                                 uintptr_t wparam,
                                                                 intptr_t lparam) {
  // FrameWindowControl::Of receives the engine pointer, which is null when the view window could
  // not be made.
  return HandleWin32TopLevelMessage(FrameWindowControl::Of(engine()), window, message, wparam,
                                    lparam);
}

bool ViewController::HandleTopLevelClose() {
  FrameWindowControl* control = FrameWindowControl::Of(engine());
  // False when there is no frame window control or when it declines the close.
  return control && control->OnCloseRequest();
}

unsigned MonitorDpi(void* monitor) {
  // Looked up at run time: the shell scaling library is absent before Windows 8.1.
  using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  // Loaded once and kept for the life of the process; LOAD_LIBRARY_SEARCH_SYSTEM32 limits the
  // search to the system folder.
  static HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (shcore) {
    auto fn = reinterpret_cast<GetDpiForMonitorFn>(
        reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
    UINT x = 0, y = 0;
    // Type 0 asks for the effective DPI. A failure or a zero result falls through to the screen
    // DC's system-wide value.
    if (fn && SUCCEEDED(fn(static_cast<HMONITOR>(monitor), 0, &x, &y)) && x != 0) return x;
  }
  HDC screen = GetDC(nullptr);
  int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  // A missing DC or a nonpositive answer gives 96, the standard unscaled DPI.
  return dpi > 0 ? static_cast<unsigned>(dpi) : 96;
}

// Without Qt the only desktop facility is window control, which acts on the host's Win32 frame;
// the other plugins only take their registrar names.
void RegisterFileDialogPlugin(PluginRegistrar&) {}
void RegisterPushAuthGluePlugin(PluginRegistrar&) {}
void RegisterPushCoreGluePlugin(PluginRegistrar&) {}
void RegisterDisplayQueryPlugin(PluginRegistrar&) {}
void RegisterSharePlugin(PluginRegistrar&) {}
void RegisterSystemTrayPlugin(PluginRegistrar&) {}
void RegisterUrlOpeningPlugin(PluginRegistrar&) {}
void RegisterWindowControlPlugin(PluginRegistrar& registrar) {
  // Only a MinimalEngine holds a view handle for the Win32 frame, so any other engine gets no
  // window control.
  auto* engine = dynamic_cast<MinimalEngine*>(&registrar.engine());
  if (engine == nullptr) return;
  engine->desktop().SetWindowControl(
      std::make_unique<FrameWindowControl>(MakeWin32Frame(engine->view())));
}

struct Application::Impl {};

Application::Application(int&, char**, const std::string&) : _impl(std::make_unique<Impl>()) {}

Application::~Application() = default;

int Application::Run() {
  MSG message;
  BOOL got;
  // GetMessageW returns -1 on error and 0 on WM_QUIT, so the loop runs only while it returns a
  // positive value.
  while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // WM_QUIT's wParam carries the code given to PostQuitMessage, so Quit(3) makes Run return 3; a
  // GetMessageW error yields 1.
  return got == 0 ? static_cast<int>(message.wParam) : 1;
}

// PostQuitMessage posts to the calling thread's queue, so Quit must run on the thread that runs
// Run.
void Application::Quit(int exitCode) { PostQuitMessage(exitCode); }

}  // namespace engine
