/*
 * Configures DNS for the tunnel adapter. ScheduleTunnelDns keeps the IPv4 literals of the value
 * and hands them to a detached thread running ApplyTunnelDns. That thread waits for the adapter
 * named kivo, sets its metric, and sets the first server as primary, retrying while netsh fails.
 * It then adds the rest in order, replaces the NRPT rules tagged 'kivo' with one sending every
 * name to these servers, and flushes the resolver cache. Every wait goes through PauseMs, so tests
 * can skip them.
 */
#include "host/netconfig/tunnel_dns.h"

#include <cstdint>

#include "host/diag/diag_log.h"
#include "host/diag/text_conversion.h"
#include "host/netconfig/background.h"
#include "host/netconfig/hidden_command.h"
#include "host/os/routing.h"
#include "host/tunnel/conf_text.h"

namespace kivo {
namespace {

// Up to 50 lookups with a 100 ms pause after each miss, giving the adapter about five seconds to
// appear.
constexpr int kAdapterTries = 50;
constexpr std::uint32_t kAdapterPauseMs = 100;
// Up to 20 tries 500 ms apart, about ten seconds, for netsh to accept the primary server.
constexpr int kPrimaryDnsTries = 20;
constexpr std::uint32_t kPrimaryDnsPauseMs = 500;

constexpr wchar_t kRemoveNrptScript[] =
    L"Get-DnsClientNrptRule | Where-Object { $_.Comment -eq 'kivo' } | ForEach-Object { "
    L"Remove-DnsClientNrptRule -Name $_.Name -Force }";

bool AdapterAppeared() {
  std::uint64_t luid = 0;
  for (int attempt = 0; attempt < kAdapterTries; ++attempt) {
    if (os::CurrentRouting().LuidFromAlias(L"kivo", &luid) == 0) return true;
    PauseMs(kAdapterPauseMs);
  }
  return false;
}

}  // namespace

std::vector<std::string> DnsServersFromValue(std::string_view value) {
  std::vector<std::string> servers;
  for (std::string_view entry : ConfListEntries(value)) {
    os::Ipv4Address address;
    // Only address literals reach a command line.
    if (os::ParseIpv4(entry, &address)) servers.push_back(os::FormatIpv4(address));
  }
  return servers;
}

void ScheduleTunnelDns(const std::string& value) {
  if (value.empty()) return;
  std::vector<std::string> servers = DnsServersFromValue(value);
  if (servers.empty()) return;
  StartDetached([servers = std::move(servers)]() mutable { ApplyTunnelDns(std::move(servers)); });
}

void ApplyTunnelDns(std::vector<std::string> servers) {
  if (servers.empty()) return;
  if (!AdapterAppeared()) {
    WriteDiagLog("[mgr] dns: interface 'kivo' never appeared");
    return;
  }
  RunHiddenCommand(L"netsh interface ipv4 set interface name=\"kivo\" metric=1");

  const std::wstring primary = L"netsh interface ipv4 set dnsservers name=\"kivo\" static " +
                               Utf8ToWide(servers[0]) + L" primary validate=no";
  std::int32_t netshExit = 0;
  for (int attempt = 0; attempt < kPrimaryDnsTries; ++attempt) {
    netshExit = RunHiddenCommand(primary);
    if (netshExit == 0) break;
    PauseMs(kPrimaryDnsPauseMs);
  }
  // Secondary servers take netsh indexes from 2 upward; for servers {a, b, c}, b gets index=2 and
  // c gets index=3.
  for (size_t k = 1; k < servers.size(); ++k) {
    RunHiddenCommand(L"netsh interface ipv4 add dnsservers name=\"kivo\" " +
                     Utf8ToWide(servers[k]) + L" index=" + std::to_wstring(k + 1) +
                     L" validate=no");
  }

  RunDnsClientScript(kRemoveNrptScript);
  std::wstring quoted;
  for (const std::string& server : servers) {
    if (!quoted.empty()) quoted.push_back(L',');
    quoted += L"'" + Utf8ToWide(server) + L"'";
  }
  const std::int32_t nrptExit = RunDnsClientScript(
      L"Add-DnsClientNrptRule -Namespace '.' -NameServers " + quoted + L" -Comment 'kivo'");
  RunHiddenCommand(L"ipconfig /flushdns");

  WriteDiagLog("[mgr] dns: iface netsh exit=" + std::to_string(netshExit) +
               ", nrpt add exit=" + std::to_string(nrptExit));
}

void RemoveNrptRules() { RunDnsClientScript(kRemoveNrptScript); }

}  // namespace kivo
