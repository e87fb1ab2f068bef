#pragma once

// The Win32 runner's entry steps. The single-instance guard lives in a private namespace that only
// an elevated process can make, so a standard user's process cannot plant the name and keep the GUI
// from starting; where the system has no private namespaces (Wine) the guard takes the `Local\`
// name under the same owner rule.

#include <memory>

#include "engine/application.h"
#include "host/runner/entry.h"
#include "host/runner/win32/app_window.h"

namespace kivo {

inline constexpr wchar_t kSingleInstanceMutexLeaf[] = L"KivoSingleInstanceMutex";
// The guard's name where the system offers no private namespaces (Wine).
inline constexpr wchar_t kSingleInstanceMutexName[] = L"Local\\KivoSingleInstanceMutex";

// The private namespace of this session bounded by the Administrators group, made or opened
// once per process and held until it ends: only an elevated process can make it, and only
// Administrators and SYSTEM may open it, so no process of a standard user can hold a name in
// it. Empty when the system has none or it cannot be had.
std::wstring AdministratorsNamespace();

// The single-instance mutex at `name`, owned by the Administrators group and open to them and
// SYSTEM only. An existing one counts as another instance only when its owner is the
// Administrators group or SYSTEM (what an elevated Kivo makes); a name held by anyone else is
// refused with a diag.log line, and the GUI runs without the guard.
InstanceGuard AcquireInstanceMutex(const std::wstring& name);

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
