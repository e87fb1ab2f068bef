#pragma once

// The entry steps on Linux: the engine's application (Qt) is started only once no command-line
// mode took the process, so the service and diagnostics modes run without a display. The loop
// is the engine's, as on Windows.

#include <memory>

#include "engine/application.h"

#include "host/runner/entry.h"
#include "host/runner/posix/main_window.h"
#include "host/runner/posix/single_instance.h"

namespace kivo {

class PosixEntryPlatform : public EntryPlatform {
 public:
  PosixEntryPlatform(int& argc, char** argv) : _argc(argc), _argv(argv) {}
  ~PosixEntryPlatform() override;

  InstanceGuard AcquireSingleInstance() override;
  void ActivateFirstInstance() override;
  void AttachConsole() override {}  // a Linux process keeps the console it was started from
  void InitializeCom() override {}
  void UninitializeCom() override {}
  std::string DataFolder() override;
  std::vector<std::string> EntryArguments() override;
  bool OpenMainWindow(const engine::EngineProject& project,
                      const WindowPlacement& placement) override;
  void RunMessageLoop() override;
  void DestroyMainWindow() override;

  MainWindow* window() const { return _window.get(); }

 private:
  void EnsureApplication();

  int& _argc;
  char** _argv;
  std::unique_ptr<engine::Application> _app;
  std::unique_ptr<SingleInstance> _instance;
  std::unique_ptr<MainWindow> _window;
};

}  // namespace kivo
