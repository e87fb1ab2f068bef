#include "host/os/command_line.h"

// windows.h first: the other system headers build on it.
#include <windows.h>

#include <shellapi.h>

namespace kivo::os {

std::optional<std::vector<std::wstring>> SplitCommandLine(const std::wstring& text) {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(text.c_str(), &count);
  if (argv == nullptr) return std::nullopt;
  std::vector<std::wstring> args(argv, argv + count);
  LocalFree(argv);
  return args;
}

}  // namespace kivo::os
