#pragma once

// The tunnel service mode (`/tunnelservice <conf> <name>`), run by the service manager as SYSTEM:
// it reads `kivo.conf` through one handle together with its security descriptor and hands the text
// to the tunnel library only when the file is private and passes the configuration policy again,
// since anyone who could change the file would run code as SYSTEM. Otherwise it logs the refusal
// and ends with exit code 1 without loading the library.

#include <string>

#include "host/diag/mode_outcome.h"
#include "host/os/text.h"

namespace kivo {

// `arguments` is the command line without the program name.
ModeOutcome RunTunnelServiceMode(const std::wstring& arguments);

// The tunnel library's export: configuration text and tunnel name, NUL-terminated UTF-16; runs
// the service until it stops.
using TunnelServiceExport = bool (*)(const os::Utf16Unit* configuration,
                                     const os::Utf16Unit* tunnel_name);
inline constexpr const char* kTunnelServiceExportName = "WireGuardTunnelService";

// The tunnel library beside `executable_path`: tunnel.dll on Windows, libtunnel.so elsewhere.
std::wstring TunnelLibraryPath(const std::wstring& executable_path);

}  // namespace kivo
