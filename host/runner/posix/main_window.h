#pragma once

// The stand-in of the Win32 main window: a Qt top-level window filled by the engine's view,
// hidden until the engine's first frame.

#include <QWidget>
#include <memory>

#include "engine/engine_project.h"
#include "engine/view_controller.h"
#include "host/runner/entry.h"

namespace kivo {

class MainWindow : public QWidget {
 public:
  MainWindow();
  ~MainWindow() override;

  bool Open(const engine::EngineProject& project, const WindowPlacement& placement);
  void SetQuitOnClose(bool quit) { _quitOnClose = quit; }
  // Brings the window back for a second instance: restored, raised and active.
  void Activate();

  engine::ViewController* controller() const { return _controller.get(); }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::unique_ptr<engine::ViewController> _controller;
  bool _quitOnClose = false;
};

}  // namespace kivo
