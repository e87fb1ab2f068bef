#include "host/netconfig/hidden_command.h"

#include "host/os/commands.h"

namespace kivo {

std::int32_t RunHiddenCommand(const std::wstring& commandLine) {
  return os::CurrentCommands().RunHidden(commandLine, kHiddenCommandTimeoutMs);
}

}  // namespace kivo
