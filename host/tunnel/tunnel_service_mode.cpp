/*
 * Runs the tunnel when the command line selects the service mode: it finds the switch, takes the
 * configuration path and the tunnel name after it, checks the file's privacy and the policy, loads
 * the tunnel library beside the executable and calls its export, which returns only when the
 * tunnel ends. The export's result becomes the exit code, 0 on true and 1 on false, and every
 * refusal or load failure is logged and also ends with 1.
 */
#include "host/tunnel/tunnel_service_mode.h"

#include <string>
#include <vector>

#include "host/diag/diag_log.h"
#include "host/diag/text_conversion.h"
#include "host/os/command_line.h"
#include "host/os/env.h"
#include "host/os/file_io.h"
#include "host/os/library.h"
#include "host/os/security.h"
#include "host/os/text.h"
#include "host/tunnel/conf_policy.h"

namespace kivo {

// find_last_of accepts either separator; for example C:\app\kivo.exe gives C:\app\tunnel.dll, and
// a bare file name gives an empty folder.
std::wstring TunnelLibraryPath(const std::wstring& executable_path) {
  std::size_t cut = executable_path.find_last_of(L"\\/");
  std::wstring folder = cut == std::wstring::npos ? std::wstring() : executable_path.substr(0, cut);
#ifdef _WIN32
  return folder + L"\\tunnel.dll";
#else
  return folder + L"/libtunnel.so";
#endif
}

ModeOutcome RunTunnelServiceMode(const std::wstring& arguments) {
  auto args = os::SplitCommandLine(arguments);
  // A command line that cannot be split, like one without the switch below, returns the first
  // field false, meaning this mode was not chosen.
  if (!args) return {false, 0};
  std::size_t at = 0;
  while (at < args->size() && !os::EqualsIgnoringCase((*args)[at], L"/tunnelservice")) ++at;
  if (at == args->size()) return {false, 0};
  std::wstring configuration_path = at + 1 < args->size() ? (*args)[at + 1] : std::wstring();
  // The switch matches in any letter case and at any position among the arguments; a missing name
  // falls back to kivo, which is also the name TunnelPipeName defaults to.
  std::wstring tunnel_name = at + 2 < args->size() ? (*args)[at + 2] : std::wstring(L"kivo");

  WriteDiagLog("[svc] tunnel service mode entered");
  os::Security& security = os::CurrentSecurity();
  os::SystemError unread = os::kErrorSuccess;
  std::optional<os::SecuredBytes> read = security.ReadWithSecurity(configuration_path, &unread);
  std::string bytes = read ? read->bytes : std::string();
  WriteDiagLog("[svc] conf bytes read: " + std::to_string(bytes.size()));
  // The text runs as SYSTEM: it must still be the private file that connect wrote, and pass the
  // same policy, whoever may have had a hand on it since.
  if (read && !os::IsPrivate(read->security, security.PrivateLook())) {
    WriteDiagLog("[svc] conf refused: not private (owner " + os::WideToUtf8(read->security.owner) +
                 ")");
    return {true, 1};
  }
  if (const std::string refusal = ConfRefusal(bytes); !refusal.empty()) {
    WriteDiagLog("[svc] conf refused: " + refusal);
    return {true, 1};
  }
  std::wstring configuration = Utf8ToWide(bytes);

  std::wstring library_path = TunnelLibraryPath(os::CurrentEnv().ExecutablePath());
  os::LibraryLoadResult loaded = os::CurrentLibraries().Load(library_path);
  if (!loaded.library) {
    WriteDiagLog("[svc] LoadLibrary tunnel.dll FAILED: " + std::to_string(loaded.error));
    return {true, 1};
  }
  // The tunnel runs inside this call for the service's whole life, so the library is never
  // unloaded.
  os::Library* library = loaded.library.release();
  auto run = reinterpret_cast<TunnelServiceExport>(library->FindExport(kTunnelServiceExportName));
  if (run == nullptr) {
    WriteDiagLog("[svc] GetProcAddress WireGuardTunnelService FAILED");
    return {true, 1};
  }
  WriteDiagLog("[svc] calling WireGuardTunnelService...");
  // The export takes UTF-16 units whatever the width of wchar_t on the platform.
  std::basic_string<os::Utf16Unit> configuration_utf16 = os::ToUtf16(configuration);
  std::basic_string<os::Utf16Unit> name_utf16 = os::ToUtf16(tunnel_name);
  bool ok = run(configuration_utf16.c_str(), name_utf16.c_str());
  WriteDiagLog(std::string("[svc] WireGuardTunnelService returned ") + (ok ? "true" : "false"));
  return {true, ok ? 0 : 1};
}

}  // namespace kivo
