#pragma once

// The hidden console command facility: runs a command line without a window and waits for it. The
// POSIX stand-in records each command in `<data dir>/commands.log` and answers as a Windows machine
// would: the tools the host uses succeed, anything else cannot be started.

#include <cstdint>
#include <string>
#include <vector>

#include "host/os/os.h"

namespace kivo::os {

inline constexpr std::int32_t kCommandNotStarted = -1;
inline constexpr std::int32_t kCommandExitUnreadable = -2;
inline constexpr std::int32_t kCommandStillActive = 259;

class Commands {
 public:
  virtual ~Commands() = default;
  // The exit code; kCommandStillActive when the command outlives the wait (it is left to run),
  // kCommandNotStarted when it cannot be created. The command starts in the system folder
  // (Windows) and inherits this process's environment.
  virtual std::int32_t RunHidden(const std::wstring& commandLine, std::uint32_t timeoutMs) = 0;
  // The same, with `environment` ("NAME=value" entries) as the command's whole environment.
  virtual std::int32_t RunHiddenWithEnvironment(const std::wstring& commandLine,
                                                const std::vector<std::wstring>& environment,
                                                std::uint32_t timeoutMs) = 0;
};

Commands& CurrentCommands();
Commands& PlatformCommands();

// The environment a system tool gets from the elevated process: made from the system folder
// alone (`systemFolder` is System32, its parent the Windows folder), so nothing the user's
// environment names (module or plugin paths, a .NET profiler, a temporary folder) reaches it.
// PowerShell's module path is the system's own module folder only.
std::vector<std::wstring> SystemToolEnvironment(const std::wstring& systemFolder);

}  // namespace kivo::os
