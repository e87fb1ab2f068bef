#pragma once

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
