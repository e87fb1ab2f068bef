#pragma once

#include <cstdint>
#include <string>

namespace kivo {

inline constexpr std::uint32_t kHiddenCommandTimeoutMs = 15000;

// Runs a console command without a window and waits up to 15 s: the exit code, 259 for a
// command still running (left to run), -1 when it cannot be created.
std::int32_t RunHiddenCommand(const std::wstring& commandLine);

}  // namespace kivo
