/*
 * Hosts the engine's view inside the Win32 main window. CreateContent, which Open calls once the
 * window exists, builds the view controller at the client area's size, registers the plugins and
 * the tunnel channel, and makes the view the window's child. Showing the window is left to the
 * engine's first frame. Messages go to the controller first and reach the base window only when it
 * does not consume them.
 */
#include "host/runner/win32/app_window.h"

#include "host/tunnel/awg_vpn_handler.h"
#include "host/runner/host_plugins.h"

namespace kivo {

// Copies the project, so it still exists when CreateContent later builds the controller from it.
AppWindow::AppWindow(const engine::EngineProject& project)
    : _project(std::make_unique<engine::EngineProject>(project)) {}

// The controller is released before the project it was built from.
AppWindow::~AppWindow() {
  _controller.reset();
  _project.reset();
}

LRESULT AppWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (_controller) {
    if (auto result = _controller->HandleTopLevelWindowProc(
            window, message, static_cast<uintptr_t>(wparam), static_cast<intptr_t>(lparam))) {
      return static_cast<LRESULT>(*result);
    }
  }
  // Fonts reload only after the controller has seen the message and not consumed it.
  if (message == WM_FONTCHANGE && _controller && _controller->engine()) {
    _controller->engine()->ReloadSystemFonts();
  }
  return Win32Window::HandleMessage(window, message, wparam, lparam);
}

bool AppWindow::CreateContent() {
  if (!Win32Window::CreateContent()) return false;
  RECT frame = ClientArea();
  _controller.reset();
  _controller = std::make_unique<engine::ViewController>(frame.right - frame.left,
                                                         frame.bottom - frame.top, *_project);
  engine::Engine* engine = _controller->engine();
  if (!engine || !_controller->nativeView()) return false;
  RegisterHostPlugins(*engine);
  RegisterAwgVpnChannel(*engine);
  _controller->EmbedInto(windowHandle());
  AttachChildView(static_cast<HWND>(_controller->nativeView()));
  // The window stays hidden until the engine draws its first frame, and ShowNormal shows it then.
  engine->SetNextFrameCallback([this] { ShowNormal(); });
  _controller->ForceRedraw();
  return true;
}

void AppWindow::DestroyContent() { _controller.reset(); }

}  // namespace kivo
