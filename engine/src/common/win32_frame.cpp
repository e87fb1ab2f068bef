// The Win32 side of the frame control: the host's main window as a NativeFrame, and the answers
// to the top-level messages that the host forwards to the engine.
#ifdef _WIN32

#include <windows.h>

#include <cmath>

#include "engine/frame_window_control.h"
#include "engine/view_controller.h"

namespace engine {
namespace {

// Scale of the window's monitor against 96 DPI: 144 DPI gives 1.5.
double Scale(HWND window) {
  return MonitorDpi(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)) / 96.0;
}

// Logical to physical pixels, rounded to nearest: 801 at scale 1.25 is 1001.25, so 1001.
int Physical(double logical, double scale) {
  return static_cast<int>(std::lround(logical * scale));
}

class Win32Frame : public NativeFrame {
 public:
  // Only the view's own window is kept; the frame is looked up on each call, so a frame the host
  // attaches later is picked up.
  explicit Win32Frame(HWND view) : _view(view) {}

  void SetSize(WindowSize size) override {
    HWND frame = Frame();
    if (!frame) return;
    double scale = Scale(frame);
    // The size is logical and is converted with the frame's current monitor scale; position and
    // z-order stay.
    SetWindowPos(frame, nullptr, 0, 0, Physical(size.width, scale), Physical(size.height, scale),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  WindowSize GetSize() override {
    HWND frame = Frame();
    RECT rect{};
    if (!frame || !GetWindowRect(frame, &rect)) return {};
    double scale = Scale(frame);
    // Physical window rectangle divided by scale: 1500 wide at 1.5 reads as 1000. Without a frame
    // the size is zero, which FrameWindowControl's clamp skips.
    return WindowSize{(rect.right - rect.left) / scale, (rect.bottom - rect.top) / scale};
  }
  // The system asks for the limits with WM_GETMINMAXINFO on every resize.
  void ApplyLimits(WindowSize, std::optional<WindowSize>) override {}
  void SetResizable(bool resizable) override { SetStyle(WS_THICKFRAME, resizable); }
  void SetMaximizable(bool maximizable) override { SetStyle(WS_MAXIMIZEBOX, maximizable); }
  void Center() override {
    HWND frame = Frame();
    RECT rect{};
    if (!frame || !GetWindowRect(frame, &rect)) return;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (!GetMonitorInfoW(MonitorFromWindow(frame, MONITOR_DEFAULTTONEAREST), &monitor)) return;
    const RECT& work = monitor.rcWork;
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    // Centred in the monitor's work area by integer halves: work area 0..1920 and width 1000 give
    // x = 460.
    int x = work.left + (work.right - work.left - width) / 2;
    int y = work.top + (work.bottom - work.top - height) / 2;
    SetWindowPos(frame, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void Show() override {
    // A minimised window is restored, not only shown.
    if (HWND frame = Frame()) ShowWindow(frame, IsIconic(frame) ? SW_RESTORE : SW_SHOW);
  }
  void Hide() override {
    if (HWND frame = Frame()) ShowWindow(frame, SW_HIDE);
  }
  void Focus() override {
    HWND frame = Frame();
    if (!frame) return;
    BringWindowToTop(frame);
    SetForegroundWindow(frame);
  }
  void Restore() override {
    if (HWND frame = Frame()) ShowWindow(frame, SW_RESTORE);
  }
  bool IsMinimized() override {
    HWND frame = Frame();
    return frame && IsIconic(frame);
  }
  bool IsVisible() override {
    HWND frame = Frame();
    return frame && IsWindowVisible(frame);
  }
  // DestroyWindow sends no WM_CLOSE, so close prevention never sees it.
  void Close() override {
    if (HWND frame = Frame()) DestroyWindow(frame);
  }

 private:
  // Null until the view has a top-level window other than itself (the host attaches it).
  HWND Frame() const {
    // IsWindow covers a view whose native window is already gone.
    if (!_view || !IsWindow(_view)) return nullptr;
    HWND root = GetAncestor(_view, GA_ROOT);
    // A view that is itself top-level has no separate frame, so every call becomes a no-op.
    return root && root != _view ? root : nullptr;
  }
  void SetStyle(LONG_PTR bits, bool on) {
    HWND frame = Frame();
    if (!frame) return;
    LONG_PTR style = GetWindowLongPtrW(frame, GWL_STYLE);
    // SWP_FRAMECHANGED below makes the system redraw the frame for the new style bits.
    style = on ? (style | bits) : (style & ~bits);
    SetWindowLongPtrW(frame, GWL_STYLE, style);
    SetWindowPos(frame, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }

  HWND _view;
};

}  // namespace

std::unique_ptr<NativeFrame> MakeWin32Frame(void* viewWindow) {
  return std::make_unique<Win32Frame>(static_cast<HWND>(viewWindow));
}

// A value means handled and is what the host should return; nullopt leaves the message to the
// host's default handling. wparam is unused.
std::optional<intptr_t> HandleWin32TopLevelMessage(FrameWindowControl* control, void* window,
                                                   unsigned message, uintptr_t, intptr_t lparam) {
  if (control == nullptr) return std::nullopt;
  switch (message) {
    case WM_CLOSE:
      // With close prevention on, returning 0 swallows WM_CLOSE and the window stays.
      if (control->OnCloseRequest()) return 0;
      return std::nullopt;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      double scale = Scale(static_cast<HWND>(window));
      WindowSize minimum = control->EffectiveMinimum();
      // A zero minimum leaves the system's default minimum tracking size in place.
      if (minimum.width > 0) info->ptMinTrackSize.x = Physical(minimum.width, scale);
      if (minimum.height > 0) info->ptMinTrackSize.y = Physical(minimum.height, scale);
      // A fixed size sets minimum and maximum to the same value, so dragging cannot change it.
      if (auto maximum = control->EffectiveMaximum()) {
        info->ptMaxTrackSize.x = Physical(maximum->width, scale);
        info->ptMaxTrackSize.y = Physical(maximum->height, scale);
      }
      return 0;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace engine

#endif  // _WIN32
