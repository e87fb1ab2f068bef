#pragma once

// The hidden console command facility: runs a command line without a window and waits for it.

#include <cstdint>
#include <string>

#include "host/os/os.h"

namespace kivo::os {

inline constexpr std::int32_t kCommandNotStarted = -1;
inline constexpr std::int32_t kCommandExitUnreadable = -2;
inline constexpr std::int32_t kCommandStillActive = 259;

class Commands {
 public:
  virtual ~Commands() = default;
  // The exit code; kCommandStillActive when the command outlives the wait (it is left to run),
  // kCommandNotStarted when it cannot be created.
  virtual std::int32_t RunHidden(const std::wstring& commandLine, std::uint32_t timeoutMs) = 0;
};

Commands& CurrentCommands();
Commands& PlatformCommands();

}  // namespace kivo::os
