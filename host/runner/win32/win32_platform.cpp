#include "host/runner/win32/win32_platform.h"

#include <aclapi.h>
#include <objbase.h>
#include <sddl.h>

#include <cstdio>

#include "host/diag/diag_log.h"
#include "host/os/env.h"
#include "host/runner/win32/entry_helpers.h"

namespace kivo {
namespace {

bool HasStandardHandle(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// Administrators and SYSTEM only; with `owned`, the Administrators group is the owner.
class AdministratorsOnly {
 public:
  explicit AdministratorsOnly(bool owned) {
    const wchar_t* text =
        owned ? L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)" : L"D:P(A;;GA;;;SY)(A;;GA;;;BA)";
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1, &descriptor_,
                                                             nullptr)) {
      attributes_.lpSecurityDescriptor = descriptor_;
    }
  }
  ~AdministratorsOnly() { LocalFree(descriptor_); }
  AdministratorsOnly(const AdministratorsOnly&) = delete;
  AdministratorsOnly& operator=(const AdministratorsOnly&) = delete;
  bool valid() const { return descriptor_ != nullptr; }
  SECURITY_ATTRIBUTES* get() { return &attributes_; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{sizeof attributes_, nullptr, FALSE};
};

bool OwnedByAdministratorsOrSystem(HANDLE object) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                      nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const bool trusted = owner != nullptr && (IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
                                            IsWellKnownSid(owner, WinLocalSystemSid));
  LocalFree(descriptor);
  return trusted;
}

std::wstring MakeAdministratorsNamespace() {
  // Looked up rather than imported: Wine 8 has no private namespaces, and calling its stub
  // would end the process.
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return {};
  auto create_boundary = reinterpret_cast<decltype(&CreateBoundaryDescriptorW)>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "CreateBoundaryDescriptorW")));
  auto add_sid = reinterpret_cast<decltype(&AddSIDToBoundaryDescriptor)>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "AddSIDToBoundaryDescriptor")));
  auto delete_boundary = reinterpret_cast<decltype(&DeleteBoundaryDescriptor)>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "DeleteBoundaryDescriptor")));
  auto create_namespace = reinterpret_cast<decltype(&CreatePrivateNamespaceW)>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "CreatePrivateNamespaceW")));
  auto open_namespace = reinterpret_cast<decltype(&OpenPrivateNamespaceW)>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "OpenPrivateNamespaceW")));
  if (!create_boundary || !add_sid || !delete_boundary || !create_namespace || !open_namespace) {
    return {};
  }
  // One namespace per session, as the Local prefix gave: one instance per signed-in desktop.
  DWORD session = 0;
  if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) return {};
  const std::wstring alias = L"Kivo-" + std::to_wstring(session);
  HANDLE boundary = create_boundary(alias.c_str(), 0);
  if (boundary == nullptr) return {};
  BYTE administrators[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof administrators;
  HANDLE space = nullptr;
  AdministratorsOnly access(false);
  if (access.valid() &&
      CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) &&
      add_sid(&boundary, administrators)) {
    space = create_namespace(access.get(), boundary, alias.c_str());
    if (space == nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
      space = open_namespace(boundary, alias.c_str());
    }
  }
  delete_boundary(boundary);
  // The handle stays open: the namespace lives while a process of it holds one.
  return space == nullptr ? std::wstring() : alias;
}

}  // namespace

std::wstring AdministratorsNamespace() {
  static const std::wstring space = MakeAdministratorsNamespace();
  return space;
}

InstanceGuard AcquireInstanceMutex(const std::wstring& name) {
  AdministratorsOnly access(true);
  if (!access.valid()) return InstanceGuard::kUnguarded;
  // Held, never closed, until the process ends: the system releases it then.
  HANDLE mutex = CreateMutexW(access.get(), TRUE, name.c_str());
  const DWORD error = GetLastError();
  if (mutex != nullptr && error != ERROR_ALREADY_EXISTS) return InstanceGuard::kFirst;
  if (mutex != nullptr && OwnedByAdministratorsOrSystem(mutex)) {
    CloseHandle(mutex);
    return InstanceGuard::kSecondInstance;
  }
  // Someone else's mutex, one that denies us, or another kind of object under that name: not
  // an instance of ours, and no reason for this one not to start.
  if (mutex != nullptr || error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_HANDLE) {
    WriteDiagLog("[mgr] single instance: " + WideToUtf8(name.c_str()) +
                 " is held by another owner; starting without the guard");
  }
  if (mutex != nullptr) CloseHandle(mutex);
  return InstanceGuard::kUnguarded;
}

InstanceGuard Win32EntryPlatform::AcquireSingleInstance() {
  const std::wstring space = AdministratorsNamespace();
  return AcquireInstanceMutex(space.empty() ? std::wstring(kSingleInstanceMutexName)
                                            : space + L"\\" + kSingleInstanceMutexLeaf);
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

// The module and Qt's plugins come from where the running image lies, not from the path it was
// started by: a junction on that path may lead elsewhere by the time they load.
std::string Win32EntryPlatform::DataFolder() {
  return WideToUtf8(ModuleFolderBeside(os::CurrentEnv().ExecutableFinalPath()).c_str());
}

std::vector<std::string> Win32EntryPlatform::EntryArguments() { return CollectEntryArguments(); }

bool Win32EntryPlatform::OpenMainWindow(const engine::EngineProject& project,
                                        const WindowPlacement& placement) {
  if (!_app) {
    // The toolkit reads the real command line itself on Windows; it only needs a program name.
    static int argc = 1;
    static char program[] = "kivo";
    static char* argv[] = {program, nullptr};
    // Qt's plugins from the folder that holds the module's `data` folder.
    const std::string& data = project.dataFolder();
    const std::size_t cut = data.find_last_of("\\/");
    _app = std::make_unique<engine::Application>(
        argc, argv, cut == std::string::npos ? std::string() : data.substr(0, cut));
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
