#include "host/os/process.h"

#include <windows.h>

#include <vector>

#include "host/os/command_line.h"
#include "host/os/win32/own_files.h"

namespace kivo::os {
namespace {

std::wstring SystemFolder() {
  wchar_t folder[MAX_PATH];
  UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  return std::wstring(folder, n < MAX_PATH ? n : 0);
}

class WindowsProcesses final : public Processes {
 public:
  HiddenRunResult RunHiddenToFile(const std::wstring& command_line, const std::wstring& output_path,
                                  std::uint32_t timeout_ms) override {
    // A link planted at the output's place is replaced, never written through; the file is
    // made with the private list, since it lands in the host's own folder.
    HANDLE out = win32::OpenOwnPrivateFile(output_path, GENERIC_WRITE, FILE_SHARE_READ, true, true);
    if (out == INVALID_HANDLE_VALUE) return {HiddenRunStatus::kOutputNotCreated, GetLastError()};

    // A bare program name is taken from the system folder only, and the child starts there: a
    // program of the same name in the caller's current folder is never run.
    const std::wstring system = SystemFolder();
    std::vector<std::wstring> args = SplitByWindowsRules(command_line, L"");
    std::wstring application;
    if (!args.empty() && args[0].find_first_of(L"\\/:") == std::wstring::npos) {
      application = system + L"\\" + args[0];
    }
    std::vector<wchar_t> mutable_line(command_line.begin(), command_line.end());
    mutable_line.push_back(L'\0');

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = nullptr;
    startup.hStdOutput = out;
    startup.hStdError = out;
    PROCESS_INFORMATION process{};
    BOOL started =
        CreateProcessW(application.empty() ? nullptr : application.c_str(), mutable_line.data(),
                       nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                       system.empty() ? nullptr : system.c_str(), &startup, &process);
    SystemError error = started ? kErrorSuccess : GetLastError();
    CloseHandle(out);
    if (!started) return {HiddenRunStatus::kNotStarted, error};
    DWORD waited = WaitForSingleObject(process.hProcess, timeout_ms);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {waited == WAIT_TIMEOUT ? HiddenRunStatus::kTimedOut : HiddenRunStatus::kFinished, 0};
  }
};

}  // namespace

Processes& PlatformProcesses() {
  static WindowsProcesses processes;
  return processes;
}

}  // namespace kivo::os
