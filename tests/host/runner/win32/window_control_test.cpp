// Window control on the host's Win32 frame, driven through the messages the frame forwards to the
// engine. Needs a display: tests/windows/runner_window_control.sh runs these under Xvfb with
// KIVO_WINDOW_CHECK set; elsewhere they are skipped.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "engine/application.h"
#include "engine/testing/desktop_fakes.h"
#include "engine/view_controller.h"
#include "host/runner/win32/app_window.h"

namespace kivo {
namespace {

// Pump: runs this thread's message queue until `done` returns true or 400 rounds have passed. Each
// round dispatches every queued message and then sleeps 5 ms, so a condition that never holds
// gives up after about two seconds. It never fails by itself; the caller asserts on the condition
// afterwards.
void Pump(const std::function<bool()>& done) {
  for (int i = 0; i < 400 && !done(); ++i) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(5);
  }
}

// Pump: converts a logical size to pixels at the DPI of the monitor nearest the window, where 96
// DPI is scale 1. For example, at 144 DPI the scale is 1.5, so 400 becomes 600, rounded to the
// nearest integer.
int Physical(double logical, HWND window) {
  double scale = engine::MonitorDpi(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)) / 96.0;
  return static_cast<int>(std::lround(logical * scale));
}

// OuterSize: the whole window rectangle including the border. The size limits below are compared
// against it, because the track sizes in MINMAXINFO apply to the outer window.
SIZE OuterSize(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

class WineWindowControl : public ::testing::Test {
 protected:
  void SetUp() override {
    // Members are built before SetUp runs, so `project`, and with it the module folder lookup, is
    // created even in a run that is skipped here.
    if (std::getenv("KIVO_WINDOW_CHECK") == nullptr) {
      GTEST_SKIP() << "needs a display (tests/windows/runner_window_control.sh)";
    }
  }
  // Each test hands this project to AppWindow; it points at the data folder found beside the test
  // program.
  engine::EngineProject project{ModuleDataFolder()};

  // window_check_data\\data beside the test program: a small module, since the Qt engine starts
  // only with one (the minimal engine loads none).
  static std::string ModuleDataFolder() {
    // GetModuleFileNameW with a null module gives this program's own path. Everything after the
    // last backslash is replaced by the data folder. If the path has no backslash, npos + 1 wraps
    // to 0 and the folder becomes relative.
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    folder = folder.substr(0, folder.find_last_of(L'\\') + 1) + L"window_check_data\\data";
    // The first call only asks for the UTF-8 length. The second call converts into a string of
    // exactly that size, so no terminator is counted.
    const int size = WideCharToMultiByte(CP_UTF8, 0, folder.c_str(), int(folder.size()), nullptr,
                                         0, nullptr, nullptr);
    std::string utf8(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, folder.c_str(), int(folder.size()), utf8.data(), size,
                        nullptr, nullptr);
    return utf8;
  }
};

TEST_F(WineWindowControl, ActsOnTheFrameThroughItsForwardedMessages) {
  AppWindow window(project);
  ASSERT_TRUE(window.Open(L"kivo-window-check", {10, 10}, {400, 720}));
  HWND frame = window.windowHandle();
  // Open can return before the frame is shown, so the show messages are pumped before visibility
  // is asserted.
  Pump([&] { return IsWindowVisible(frame) != FALSE; });
  ASSERT_TRUE(IsWindowVisible(frame));
  // Engine-side handle to the frame; every call on it below is checked against the Win32 state of
  // `frame`.
  engine::WindowControl& control = window.controller()->engine()->desktop().windowControl();

  control.SetMinimumSize({400, 720});
  control.SetMaximumSize({500, 880});
  MINMAXINFO info{};
  // Sending WM_GETMINMAXINFO directly makes the frame's handler fill in the limits from the
  // engine's logical sizes, converted to pixels.
  SendMessageW(frame, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, Physical(400, frame));
  EXPECT_EQ(info.ptMinTrackSize.y, Physical(720, frame));
  EXPECT_EQ(info.ptMaxTrackSize.x, Physical(500, frame));
  EXPECT_EQ(info.ptMaxTrackSize.y, Physical(880, frame));
  // The system keeps any resize of the frame within the limits.
  SetWindowPos(frame, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER);
  // Asking for 100×100 ends at the minimum and asking for 3000×3000 ends at the maximum, because
  // the system consults the frame's MINMAXINFO during SetWindowPos.
  EXPECT_EQ(OuterSize(frame).cx, Physical(400, frame));
  EXPECT_EQ(OuterSize(frame).cy, Physical(720, frame));
  SetWindowPos(frame, nullptr, 0, 0, 3000, 3000, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(OuterSize(frame).cx, Physical(500, frame));
  EXPECT_EQ(OuterSize(frame).cy, Physical(880, frame));
  // A width of 450 lies between the 400 minimum and the 500 maximum, so it must land exactly on
  // its own physical value.
  control.SetSize({450, 800});
  EXPECT_EQ(OuterSize(frame).cx, Physical(450, frame));

  control.SetMaximizable(false);
  // Each flag is read back from GWL_STYLE. Turning resizing off must clear WS_THICKFRAME, and
  // turning it back on must set it again.
  EXPECT_EQ(GetWindowLongPtrW(frame, GWL_STYLE) & WS_MAXIMIZEBOX, 0);
  control.SetResizable(false);
  EXPECT_EQ(GetWindowLongPtrW(frame, GWL_STYLE) & WS_THICKFRAME, 0);
  control.SetResizable(true);
  EXPECT_NE(GetWindowLongPtrW(frame, GWL_STYLE) & WS_THICKFRAME, 0);

  control.Center();
  RECT rect{};
  GetWindowRect(frame, &rect);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(frame, MONITOR_DEFAULTTONEAREST), &monitor));
  // Centring is checked only when the frame fits in the work area vertically. The tolerance of 1
  // pixel covers the integer halving on both sides.
  if (rect.bottom - rect.top <= monitor.rcWork.bottom - monitor.rcWork.top) {
    EXPECT_NEAR((rect.left + rect.right) / 2, (monitor.rcWork.left + monitor.rcWork.right) / 2, 1);
    EXPECT_NEAR((rect.top + rect.bottom) / 2, (monitor.rcWork.top + monitor.rcWork.bottom) / 2, 1);
  }

  // Counts close requests. Under close prevention, WM_CLOSE must leave the window alive and report
  // exactly one close.
  engine::testing::CloseCounter listener;
  control.AddListener(&listener);
  control.SetPreventClose(true);
  SendMessageW(frame, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(frame));
  EXPECT_EQ(listener.closes, 1);

  control.Hide();
  EXPECT_FALSE(IsWindowVisible(frame));
  control.Show();
  EXPECT_TRUE(IsWindowVisible(frame));
  // Minimising goes through Win32 directly. This checks that IsMinimized reads the frame's real
  // state and that Show brings it back out of the iconic state.
  ShowWindow(frame, SW_MINIMIZE);
  EXPECT_TRUE(control.IsMinimized());
  control.Show();
  EXPECT_FALSE(IsIconic(frame));

  // Destroy closes even under close prevention, and tells no listener.
  control.Destroy();
  EXPECT_FALSE(IsWindow(frame));
  EXPECT_EQ(listener.closes, 1);
  // The listener is removed before it goes out of scope at the end of the test.
  control.RemoveListener(&listener);
}

TEST_F(WineWindowControl, EnginesLoopEndsWhenAnUnpreventedCloseDestroysTheFrame) {
  // argc and argv are static with a trailing null entry, so they stay valid for the application's
  // whole life.
  static int argc = 1;
  static char name[] = "host_runner_win32_tests";
  static char* argv[] = {name, nullptr};
  engine::Application application(argc, argv);
  AppWindow window(project);
  ASSERT_TRUE(window.Open(L"kivo-window-check", {10, 10}, {400, 720}));
  // With this set, destroying the frame ends the engine's loop. The close is posted rather than
  // sent, so it is handled only once Run starts pumping messages.
  window.SetQuitOnDestroy(true);
  HWND frame = window.windowHandle();
  PostMessageW(frame, WM_CLOSE, 0, 0);
  // A loop that never ends would fail here with code 7 instead of hanging the check.
  UINT_PTR guard = SetTimer(nullptr, 0, 10000,
                            [](HWND, UINT, UINT_PTR, DWORD) { engine::Application::Quit(7); });
  // Run returns 0 when the close ends the loop; 7 means the guard timer fired after 10 seconds.
  EXPECT_EQ(application.Run(), 0);
  // Killed so that the guard cannot fire during a later test.
  KillTimer(nullptr, guard);
  EXPECT_FALSE(IsWindow(frame));
}

}  // namespace
}  // namespace kivo
