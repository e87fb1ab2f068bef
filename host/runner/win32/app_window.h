#pragma once

// The main window: hosts the engine's view, registers the plugins and the tunnel channel, and
// shows itself once the engine has drawn its first frame.

#include <memory>

#include "engine/engine_project.h"
#include "engine/view_controller.h"
#include "host/runner/win32/win32_window.h"

namespace kivo {

class AppWindow : public Win32Window {
 public:
  explicit AppWindow(const engine::EngineProject& project);
  ~AppWindow() override;

  engine::ViewController* controller() const { return _controller.get(); }

 protected:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
  bool CreateContent() override;
  void DestroyContent() override;

 private:
  std::unique_ptr<engine::EngineProject> _project;
  std::unique_ptr<engine::ViewController> _controller;
};

}  // namespace kivo
