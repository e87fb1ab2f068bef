#pragma once

#include <memory>

#include "engine/application.h"
#include "host/runner/entry.h"
#include "host/runner/win32/app_window.h"

namespace kivo {

inline constexpr wchar_t kSingleInstanceMutexName[] = L"Local\\KivoSingleInstanceMutex";

class Win32EntryPlatform : public EntryPlatform {
 public:
  InstanceGuard AcquireSingleInstance() override;
  void ActivateFirstInstance() override;
  void AttachConsole() override;
  void InitializeCom() override;
  void UninitializeCom() override;
  std::string DataFolder() override;
  std::vector<std::string> EntryArguments() override;
  bool OpenMainWindow(const engine::EngineProject& project,
                      const WindowPlacement& placement) override;
  void RunMessageLoop() override;
  void DestroyMainWindow() override;

 private:
  // Made before the window: a Qt engine needs its application object before the view exists.
  std::unique_ptr<engine::Application> _app;
  std::unique_ptr<AppWindow> _window;
};

}  // namespace kivo
