/*
 * Implements a DPI-aware top-level window. All objects share one registered class, a window
 * procedure routes messages to the owning object, and the title bar follows the user's theme. Open
 * destroys any previous window, registers the class, and creates the window with this object as
 * creation data; it then calls CreateContent so the subclass can fill the window. MainWindowProc
 * binds the object on WM_NCCREATE and forwards later messages to HandleMessage. HandleMessage
 * keeps the child content sized to the client area and clears the handle on WM_DESTROY. A count of
 * live objects decides when the class is unregistered.
 */
#include "host/runner/win32/win32_window.h"

#include <dwmapi.h>

#include "engine/view_controller.h"

namespace kivo {
namespace {

// Declared by newer SDKs only.
constexpr DWORD kImmersiveDarkModeAttribute = 20;

// Counts live Win32Window objects, not open windows; the class is unregistered when the count
// drops to zero.
int g_windowCount = 0;
// Stays false when registration fails, so the next Open tries again.
bool g_classRegistered = false;

// Truncates toward zero: 100 at scale 1.25 gives 125, and 101 gives 126.
int Scale(int value, double scale) { return static_cast<int>(value * scale); }

void RegisterWindowClass() {
  if (g_classRegistered) return;
  WNDCLASSW cls{};
  cls.style = CS_HREDRAW | CS_VREDRAW;
  cls.lpfnWndProc = MainWindowProc;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  cls.hIcon = LoadIconW(cls.hInstance, MAKEINTRESOURCEW(kMainIconResource));
  // With no background brush, the system does not erase the client area, which the child view
  // covers.
  cls.hbrBackground = nullptr;
  cls.lpszMenuName = nullptr;
  cls.lpszClassName = kMainWindowClassName;
  g_classRegistered = RegisterClassW(&cls) != 0;
}

void UnregisterWindowClass() {
  if (!g_classRegistered) return;
  UnregisterClassW(kMainWindowClassName, GetModuleHandleW(nullptr));
  g_classRegistered = false;
}

// Missing before Windows 10 1607; without it only the non-client area stays unscaled.
void EnableNonClientScaling(HWND window) {
  HMODULE user32 = GetModuleHandleW(L"User32.dll");
  if (!user32) return;
  using EnableFn = BOOL(WINAPI*)(HWND);
  auto enable = reinterpret_cast<EnableFn>(
      reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
  if (enable) enable(window);
}

}  // namespace

Win32Window::Win32Window() { ++g_windowCount; }

// The derived part is already destroyed here, so the WM_DESTROY that DestroyWindowNow sends
// reaches only the base HandleMessage.
Win32Window::~Win32Window() {
  --g_windowCount;
  DestroyWindowNow();
  if (g_windowCount == 0) UnregisterWindowClass();
}

bool Win32Window::Open(const std::wstring& title, WindowPoint origin, WindowExtent size) {
  // The content goes before the window that holds it, so a repeated Open starts from nothing.
  DestroyContent();
  DestroyWindowNow();
  RegisterWindowClass();

  POINT point{origin.x, origin.y};
  HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
  // 96 DPI is scale 1; a monitor at 144 DPI gives 1.5.
  double scale = engine::MonitorDpi(monitor) / 96.0;

  // Passing this lets MainWindowProc bind the handle to the object before CreateWindowExW returns.
  // Without WS_VISIBLE, the window is created hidden.
  HWND window = CreateWindowExW(0, kMainWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW,
                                Scale(origin.x, scale), Scale(origin.y, scale),
                                Scale(static_cast<int>(size.width), scale),
                                Scale(static_cast<int>(size.height), scale), nullptr, nullptr,
                                GetModuleHandleW(nullptr), this);
  if (!window) return false;
  ApplyTitleBarTheme(window);
  return CreateContent();
}

bool Win32Window::ShowNormal() {
  if (!_window) return false;
  ShowWindow(_window, SW_SHOWNORMAL);
  // Reports whether the window ended up visible, because ShowWindow's own result is the previous
  // visibility.
  return IsWindowVisible(_window) != FALSE;
}

void Win32Window::AttachChildView(HWND content) {
  // Stored before the checks, so WM_SIZE and WM_ACTIVATE act on the latest content.
  _content = content;
  if (!_window || !content) return;
  // A plain child: no caption or borders of its own, so its client area is all of ours.
  LONG_PTR style = GetWindowLongPtrW(content, GWL_STYLE);
  style &= ~static_cast<LONG_PTR>(WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU |
                                  WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_BORDER | WS_DLGFRAME);
  style |= WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
  SetWindowLongPtrW(content, GWL_STYLE, style);
  // The style is changed before reparenting. SWP_FRAMECHANGED then makes the system apply the
  // changed frame at the new position and size.
  SetParent(content, _window);
  RECT frame = ClientArea();
  SetWindowPos(content, nullptr, frame.left, frame.top, frame.right - frame.left,
               frame.bottom - frame.top, SWP_NOZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
  SetFocus(content);
}

RECT Win32Window::ClientArea() const {
  RECT frame{};
  if (_window) GetClientRect(_window, &frame);
  return frame;
}

void Win32Window::DestroyWindowNow() {
  if (_window) {
    // Cleared before DestroyWindow, so the WM_DESTROY it triggers finds no handle to destroy
    // again.
    HWND window = _window;
    _window = nullptr;
    DestroyWindow(window);
  }
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      // Covers windows closed by the user or the system as well. Only a window set to quit on
      // destroy ends the message loop.
      _window = nullptr;
      DestroyContent();
      if (_quitOnDestroy) PostQuitMessage(0);
      return 0;
    case WM_SIZE: {
      RECT frame = ClientArea();
      // For a client area of 800 by 600, the child moves to 0,0 with size 800 by 600.
      if (_content) {
        MoveWindow(_content, frame.left, frame.top, frame.right - frame.left,
                   frame.bottom - frame.top, TRUE);
      }
      return 0;
    }
    case WM_ACTIVATE:
      // Hands keyboard focus back to the child view on every activation change.
      if (_content) SetFocus(_content);
      return 0;
    case WM_DPICHANGED: {
      // lparam holds the system's suggested rectangle for the new DPI, in physical pixels;
      // adopting it keeps the window's logical size.
      auto* suggested = reinterpret_cast<RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_DWMCOLORIZATIONCOLORCHANGED:
      ApplyTitleBarTheme(window);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // WM_NCCREATE arrives during CreateWindowExW, so the object pointer is taken from the creation
  // data and stored in the window's user data for every later message. Non-client scaling must be
  // enabled at this message.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* self = static_cast<Win32Window*>(create->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    EnableNonClientScaling(window);
    if (self) self->_window = window;
    return DefWindowProcW(window, message, wparam, lparam);
  }
  // Messages that arrive before WM_NCCREATE find no pointer and take the default path.
  auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self) return self->HandleMessage(window, message, wparam, lparam);
  return DefWindowProcW(window, message, wparam, lparam);
}

void ApplyTitleBarTheme(HWND window) {
  // Starts as light. A missing or unreadable value returns before any attribute is set, so the
  // title bar keeps its current look.
  DWORD light = 1;
  DWORD size = sizeof(light);
  LSTATUS status = RegGetValueW(
      HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
      L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  if (status != ERROR_SUCCESS) return;
  // A value of 0 for AppsUseLightTheme means the user chose dark apps.
  BOOL dark = light == 0 ? TRUE : FALSE;
  DwmSetWindowAttribute(window, kImmersiveDarkModeAttribute, &dark, sizeof(dark));
}

}  // namespace kivo
