#pragma once

// The tunnel manager of the GUI process: connect, disconnect, status and counters of the tunnel
// service "KivoTunnel". Runs on the UI thread; nothing here throws.

#include <cstdint>
#include <string>

namespace kivo {

inline constexpr wchar_t kTunnelServiceName[] = L"KivoTunnel";
inline constexpr wchar_t kTunnelServiceDisplayName[] = L"Kivo VPN Tunnel";

// The host error string: empty on success.
std::string ConnectTunnel(const std::string& conf);

void DisconnectTunnel();

// "connecting", "connected", "disconnecting", "disconnected" or "invalid".
std::string QueryTunnelStatus();

struct TunnelStats {
  std::int64_t rx = 0;
  std::int64_t tx = 0;
};

// Both 0 when the tunnel cannot be asked.
TunnelStats ReadTunnelStats();

// The command line the service runs: the executable in its tunnel service mode.
std::wstring TunnelServiceCommandLine(const std::wstring& executable, const std::wstring& confPath);

}  // namespace kivo
