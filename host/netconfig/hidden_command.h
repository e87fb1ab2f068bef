#pragma once

// The console commands of the network settings: `netsh` and `ipconfig` started from the system
// folder by name, and the DnsClient scripts in the system's own PowerShell.

#include <cstdint>
#include <string>

namespace kivo {

inline constexpr std::uint32_t kHiddenCommandTimeoutMs = 15000;

// Runs a console command of the system folder (netsh, ipconfig) without a window, from that
// folder and with the environment of os::SystemToolEnvironment, and waits up to 15 s: the exit
// code, 259 for a command still running (left to run), -1 when it cannot be created.
std::int32_t RunHiddenCommand(const std::wstring& commandLine);

// Runs a script of the DnsClient cmdlets the same way, in the system's own Windows PowerShell
// ("powershell -NonInteractive -NoProfile -Command"): the program by its full path, the
// environment of os::SystemToolEnvironment, the module imported by its full path in the system's
// module folder and module auto-loading off, so no module of the user's profile or environment
// is ever loaded into the elevated shell. `script` must hold no double quote.
std::int32_t RunDnsClientScript(const std::wstring& script);

}  // namespace kivo
