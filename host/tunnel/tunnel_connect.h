#pragma once

// The tunnel manager of the GUI process, its connect: the configuration checked and written, the
// tunnel service "KivoTunnel" brought to it (or created) and started. Runs on the UI thread;
// nothing here throws.
//
// Connect holds the backend's text to the policy (conf_policy.h), strips the IPv6 entries and
// adds the MTU, holds the rewritten text to the policy again (it is what the SYSTEM service runs),
// refuses an install folder someone else may change, writes `kivo.conf` as a private file of the
// data folder, creates or reconfigures the service, adds the endpoint's bypass route and starts
// the service; DNS and NRPT follow on a detached thread. The start asks again while a freshly
// booted service manager answers "database locked".

#include <string>

namespace kivo {

inline constexpr wchar_t kTunnelServiceName[] = L"KivoTunnel";
inline constexpr wchar_t kTunnelServiceDisplayName[] = L"Kivo VPN Tunnel";

// The host error string: empty on success.
std::string ConnectTunnel(const std::string& conf);

// The command line the service runs: the executable in its tunnel service mode.
std::wstring TunnelServiceCommandLine(const std::wstring& executable, const std::wstring& confPath);

}  // namespace kivo
