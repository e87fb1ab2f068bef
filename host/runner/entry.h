#pragma once

// The host's start-up steps, free of any platform: mode dispatch, single instance, console, COM,
// the main window and the message loop. Each runner supplies an EntryPlatform.

#include <string>
#include <vector>

#include "engine/engine_project.h"
#include "host/diag/mode_outcome.h"

namespace kivo {

using ModeFunction = ModeOutcome (*)(const std::wstring& arguments);

enum class InstanceGuard {
  kFirst,           // this process holds the guard
  kSecondInstance,  // another GUI process holds it
  kUnguarded,       // the guard could not be made; run without it
};

struct WindowPlacement {
  std::wstring title;
  int x, y, width, height;  // logical pixels
};

class EntryPlatform {
 public:
  virtual ~EntryPlatform() = default;
  virtual InstanceGuard AcquireSingleInstance() = 0;
  // Brings the first instance's window to the front, restored; does nothing when none is found.
  virtual void ActivateFirstInstance() = 0;
  virtual void AttachConsole() = 0;
  virtual void InitializeCom() = 0;
  virtual void UninitializeCom() = 0;
  virtual std::string DataFolder() = 0;
  virtual std::vector<std::string> EntryArguments() = 0;
  // Creates and opens the main window (hidden until the engine's first frame).
  virtual bool OpenMainWindow(const engine::EngineProject& project,
                              const WindowPlacement& placement) = 0;
  // Until the main window is destroyed.
  virtual void RunMessageLoop() = 0;
  virtual void DestroyMainWindow() = 0;
};

inline constexpr int kExitWindowFailed = 1;

// The modes in the order they are asked: tunnel service, log dump, network diagnostics.
std::vector<ModeFunction> HostModes();

// The whole start-up; returns the process exit code.
int RunHostEntry(const std::wstring& arguments, const std::vector<ModeFunction>& modes,
                 EntryPlatform& platform);

WindowPlacement MainWindowPlacement();

// Arguments joined into one command-line text that the Windows splitting rules read back as the
// same list (the form the modes receive on Windows).
std::wstring JoinArguments(const std::vector<std::wstring>& arguments);

}  // namespace kivo
