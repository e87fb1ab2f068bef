#pragma once

// DNS servers and the NRPT rule of the tunnel adapter, set by hidden console commands on
// detached threads.

#include <string>
#include <string_view>
#include <vector>

namespace kivo {

inline constexpr char kTunnelName[] = "kivo";

// The IPv4 literals of a DNS value (its entries as ConfListEntries reads them), in order, each in
// its canonical dotted form; everything else (IPv6 addresses, host names) is skipped.
std::vector<std::string> DnsServersFromValue(std::string_view value);

// Starts the DNS thread when the value names at least one IPv4 server.
void ScheduleTunnelDns(const std::string& value);

// Body of the DNS thread.
void ApplyTunnelDns(std::vector<std::string> servers);

// Removes every NRPT rule commented 'kivo'.
void RemoveNrptRules();

}  // namespace kivo
