#include "host/netconfig/hidden_command.h"

#include "host/os/commands.h"
#include "host/os/env.h"

namespace kivo {

std::int32_t RunHiddenCommand(const std::wstring& commandLine) {
  return os::CurrentCommands().RunHiddenWithEnvironment(
      commandLine, os::SystemToolEnvironment(os::SystemFolder(os::CurrentEnv())),
      kHiddenCommandTimeoutMs);
}

std::int32_t RunDnsClientScript(const std::wstring& script) {
  const std::wstring system = os::SystemFolder(os::CurrentEnv());
  const std::wstring home = system + L"\\WindowsPowerShell\\v1.0";
  // The import comes first, so each cmdlet resolves to the system's module; with auto-loading
  // off, a name the module does not define fails instead of being searched for on disk.
  const std::wstring commandLine =
      L"\"" + home + L"\\powershell.exe\" -NonInteractive -NoProfile -Command \"" +
      L"$PSModuleAutoLoadingPreference = 'None'; Import-Module -Name '" + home +
      L"\\Modules\\DnsClient\\DnsClient.psd1'; " + script + L"\"";
  return os::CurrentCommands().RunHiddenWithEnvironment(
      commandLine, os::SystemToolEnvironment(system), kHiddenCommandTimeoutMs);
}

}  // namespace kivo
