#include "host/os/process.h"

#include <windows.h>

#include <vector>

#include "host/os/command_line.h"
#include "host/os/win32/environment_block.h"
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
  HiddenRunResult RunHiddenToFile(const std::vector<std::wstring>& command_lines,
                                  const std::wstring& output_path,
                                  const std::vector<std::wstring>& environment,
                                  std::uint32_t timeout_ms) override {
    // A link planted at the output's place is replaced, never written through; the file is
    // made with the private list, since it lands in the host's own folder.
    HANDLE out = win32::OpenOwnPrivateFile(output_path, GENERIC_WRITE, FILE_SHARE_READ, true, true);
    if (out == INVALID_HANDLE_VALUE) return {HiddenRunStatus::kOutputNotCreated, GetLastError()};

    std::vector<wchar_t> block = win32::EnvironmentBlock(environment);
    HiddenRunResult result{HiddenRunStatus::kFinished, 0};
    for (std::size_t i = 0; i < command_lines.size(); ++i) {
      // The commands share the handle, so each one's output follows the last.
      if (i > 0) {
        DWORD written = 0;
        WriteFile(out, "\r\n", 2, &written, nullptr);
      }
      HiddenRunResult run = Run(command_lines[i], out, block.data(), timeout_ms);
      if (run.status == HiddenRunStatus::kNotStarted &&
          result.status == HiddenRunStatus::kFinished) {
        result = run;
      }
      if (run.status == HiddenRunStatus::kTimedOut) {
        result = run;
        break;
      }
    }
    CloseHandle(out);
    return result;
  }

 private:
  static HiddenRunResult Run(const std::wstring& command_line, HANDLE out, wchar_t* environment,
                             std::uint32_t timeout_ms) {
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

    // The child inherits the output handle alone: the list names it, so no other inheritable
    // handle of this elevated process reaches a program it starts.
    SIZE_T list_size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
    std::vector<unsigned char> list_memory(list_size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
    if (list_size == 0 || !InitializeProcThreadAttributeList(list, 1, 0, &list_size)) {
      return {HiddenRunStatus::kNotStarted, GetLastError()};
    }
    HANDLE inherited = out;
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &inherited,
                                   sizeof inherited, nullptr, nullptr)) {
      const DWORD error = GetLastError();
      DeleteProcThreadAttributeList(list);
      return {HiddenRunStatus::kNotStarted, error};
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    startup.StartupInfo.hStdInput = nullptr;
    startup.StartupInfo.hStdOutput = out;
    startup.StartupInfo.hStdError = out;
    startup.lpAttributeList = list;
    PROCESS_INFORMATION process{};
    BOOL started = CreateProcessW(
        application.empty() ? nullptr : application.c_str(), mutable_line.data(), nullptr, nullptr,
        TRUE, CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
        environment, system.empty() ? nullptr : system.c_str(), &startup.StartupInfo, &process);
    const DWORD start_error = started ? 0 : GetLastError();
    DeleteProcThreadAttributeList(list);
    if (!started) return {HiddenRunStatus::kNotStarted, start_error};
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
