/*
 * Picks the installed Commands replacement or the platform's own, and turns the
 * SystemToolVariables pairs into the NAME=value entries of a command's environment.
 */
#include "host/os/commands.h"

#include "engine/system_environment.h"

namespace kivo::os {

Commands& CurrentCommands() { return Pick(Overrides().commands, &PlatformCommands); }

std::vector<std::wstring> SystemToolEnvironment(const std::wstring& systemFolder) {
  std::vector<std::wstring> block;
  for (const auto& [name, value] : engine::SystemToolVariables(systemFolder)) {
    block.push_back(name + L"=" + value);
  }
  return block;
}

}  // namespace kivo::os
