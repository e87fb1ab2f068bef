/*
 * Splits with the portable rules, supplying the executable's path only for an empty text.
 */
#include "host/os/command_line.h"

#include "host/os/env.h"

namespace kivo::os {

std::optional<std::vector<std::wstring>> SplitCommandLine(const std::wstring& text) {
  return SplitByWindowsRules(text, text.empty() ? CurrentEnv().ExecutablePath() : std::wstring());
}

}  // namespace kivo::os
