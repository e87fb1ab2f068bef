#pragma once

// A top-level Win32 window that is DPI aware, follows the user's light or dark title bar and
// hosts one child content window filling its client area.

#include <windows.h>

#include <string>

namespace kivo {

inline constexpr wchar_t kMainWindowClassName[] = L"KIVO_MAIN_WINDOW";
inline constexpr int kMainIconResource = 101;

struct WindowPoint {
  int x;
  int y;
};
struct WindowExtent {
  unsigned width;
  unsigned height;
};

class Win32Window {
 public:
  Win32Window();
  virtual ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Origin and size in logical pixels; scaled by the DPI of the monitor nearest the origin.
  bool Open(const std::wstring& title, WindowPoint origin, WindowExtent size);
  bool ShowNormal();
  void AttachChildView(HWND content);
  void SetQuitOnDestroy(bool quitOnDestroy) { _quitOnDestroy = quitOnDestroy; }

  HWND windowHandle() const { return _window; }

 protected:
  virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  virtual bool CreateContent() { return true; }
  virtual void DestroyContent() {}

  RECT ClientArea() const;

 private:
  friend LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void DestroyWindowNow();

  bool _quitOnDestroy = false;
  HWND _window = nullptr;
  HWND _content = nullptr;
};

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Dark title bar when the user's app theme is dark; untouched when the setting cannot be read.
void ApplyTitleBarTheme(HWND window);

}  // namespace kivo
