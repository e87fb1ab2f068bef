#include "host/runner/win32/win32_platform.h"

#include <objbase.h>

#include <cstdio>

#include "host/runner/win32/entry_helpers.h"

namespace kivo {
namespace {

bool HasStandardHandle(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

}  // namespace

InstanceGuard Win32EntryPlatform::AcquireSingleInstance() {
  // Held, never closed, until the process ends: the system releases it then.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, kSingleInstanceMutexName);
  if (mutex == nullptr) return InstanceGuard::kUnguarded;
  if (GetLastError() == ERROR_ALREADY_EXISTS) return InstanceGuard::kSecondInstance;
  return InstanceGuard::kFirst;
}

void Win32EntryPlatform::ActivateFirstInstance() {
  HWND window = FindWindowW(kMainWindowClassName, nullptr);
  if (!window) return;
  ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
}

void Win32EntryPlatform::AttachConsole() {
  // A GUI program's C streams point nowhere until bound to the console it attached to; streams
  // the parent already redirected are left alone.
  bool hadOut = HasStandardHandle(STD_OUTPUT_HANDLE);
  bool hadErr = HasStandardHandle(STD_ERROR_HANDLE);
  if (::AttachConsole(ATTACH_PARENT_PROCESS)) {
    FILE* stream = nullptr;
    if (!hadOut) freopen_s(&stream, "CONOUT$", "w", stdout);
    if (!hadErr) freopen_s(&stream, "CONOUT$", "w", stderr);
    return;
  }
  if (IsDebuggerPresent()) OpenDebugConsole();
}

void Win32EntryPlatform::InitializeCom() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

void Win32EntryPlatform::UninitializeCom() { CoUninitialize(); }

std::string Win32EntryPlatform::DataFolder() {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return "data";
  std::wstring folder(path, length);
  size_t slash = folder.find_last_of(L"\\/");
  folder = slash == std::wstring::npos ? L"data" : folder.substr(0, slash) + L"\\data";
  return WideToUtf8(folder.c_str());
}

std::vector<std::string> Win32EntryPlatform::EntryArguments() { return CollectEntryArguments(); }

bool Win32EntryPlatform::OpenMainWindow(const engine::EngineProject& project,
                                        const WindowPlacement& placement) {
  if (!_app) {
    // The toolkit reads the real command line itself on Windows; it only needs a program name.
    static int argc = 1;
    static char program[] = "kivo";
    static char* argv[] = {program, nullptr};
    _app = std::make_unique<engine::Application>(argc, argv);
  }
  _window = std::make_unique<AppWindow>(project);
  if (!_window->Open(
          placement.title, {placement.x, placement.y},
          {static_cast<unsigned>(placement.width), static_cast<unsigned>(placement.height)})) {
    return false;
  }
  _window->SetQuitOnDestroy(true);
  return true;
}

// The engine's loop dispatches this window's messages; the window's destruction posts the quit.
void Win32EntryPlatform::RunMessageLoop() {
  if (_app) _app->Run();
}

void Win32EntryPlatform::DestroyMainWindow() {
  _window.reset();
  _app.reset();
}

}  // namespace kivo
