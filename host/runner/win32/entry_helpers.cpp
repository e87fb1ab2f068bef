/*
 * Win32 helpers for the first entry steps: the library search limits, a debug console, the
 * process's arguments in UTF-8, and the data folder found from an absolute executable path.
 * CollectEntryArguments converts each argument with WideToUtf8. ModuleFolderBeside only inspects
 * the text of the path and never touches the file system.
 */
#include "host/runner/win32/entry_helpers.h"

#include <windows.h>

#include <shellapi.h>

#include <io.h>
#include <cstdio>
#include <iostream>

namespace kivo {

bool RestrictLibrarySearch() {
  return SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR |
                                  LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE;
}

void OpenDebugConsole() {
  // Fails, and changes nothing, when the process already has a console.
  if (!AllocConsole()) return;
  FILE* stream = nullptr;
  if (freopen_s(&stream, "CONOUT$", "w", stdout) != 0) {
    _dup2(_fileno(stdout), 1);
  }
  if (freopen_s(&stream, "CONOUT$", "w", stderr) != 0) {
    _dup2(_fileno(stdout), 2);
  }
  // Lets the C++ streams follow the C streams that were just rebound.
  std::ios::sync_with_stdio();
}

std::wstring ModuleFolderBeside(const std::wstring& executable) {
  // A drive path needs a letter, a colon and a separator: "C:\app\kivo.exe" passes and
  // "C:kivo.exe" does not.
  const bool drive = executable.size() >= 3 && executable[1] == L':' &&
                     (executable[2] == L'\\' || executable[2] == L'/') &&
                     ((executable[0] >= L'A' && executable[0] <= L'Z') ||
                      (executable[0] >= L'a' && executable[0] <= L'z'));
  const bool unc = executable.size() >= 3 && executable[0] == L'\\' && executable[1] == L'\\';
  if (!drive && !unc) return {};
  const size_t slash = executable.find_last_of(L"\\/");
  // No separator, or one at the very end, leaves no file name to strip: "C:\app\" gives empty and
  // "C:\app\kivo.exe" gives "C:\app\data".
  if (slash == std::wstring::npos || slash + 1 >= executable.size()) return {};
  return executable.substr(0, slash) + L"\\data";
}

std::vector<std::string> CollectEntryArguments() {
  std::vector<std::string> arguments;
  int count = 0;
  // Splits the process's whole command line by the shell's rules; entry 0 is the program name.
  wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
  if (list == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(WideToUtf8(list[i]));
  LocalFree(list);
  return arguments;
}

std::string WideToUtf8(const wchar_t* text) {
  if (text == nullptr) return {};
  // The first call passes length -1, so it measures the output including its terminating null.
  // WC_ERR_INVALID_CHARS makes an unpaired surrogate fail instead of being replaced.
  int length =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string out(static_cast<size_t>(length), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, out.data(), length, nullptr,
                          nullptr) <= 0) {
    return {};
  }
  out.resize(static_cast<size_t>(length) - 1);  // the terminating null
  return out;
}

}  // namespace kivo
