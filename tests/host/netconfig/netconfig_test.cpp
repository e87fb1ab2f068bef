/*
 * Tests the endpoint bypass route, the tunnel DNS setup and the hidden command runner against
 * TunnelFixture's fakes. The routing fake records its calls and can be made to fail. The commands
 * fake records each command line with its timeout and environment and answers with an exit code.
 * Detached work waits in detached until RunDetached or real threads run it, pauses records each
 * sleep, and LogLines returns the diag log messages. The checks read those records after driving
 * the production calls.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "host/diag/diag_log.h"
#include "host/netconfig/bypass_route.h"
#include "host/netconfig/hidden_command.h"
#include "host/netconfig/tunnel_dns.h"
#include "host/tunnel/tunnel_connect.h"
#include "host/tunnel/tunnel_control.h"
#include "tests/host/tunnel/tunnel_fakes.h"

namespace kivo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class BypassRouteTest : public TunnelFixture {};

// A route lookup comes first, then one create. The new row is a /32 host route over the interface
// and next hop from the lookup, with metric 1 and protocol 3.
TEST_F(BypassRouteTest, BuildsHostRouteThroughBestNextHop) {
  AddEndpointBypassRoute("203.0.113.7");
  ASSERT_THAT(routing.calls, ElementsAre("Best 203.0.113.7", "Create"));
  const os::ForwardRow& row = routing.rows[0];
  EXPECT_EQ(row.interfaceLuid, 0x1234u);
  EXPECT_EQ(row.nextHop, (os::Ipv4Address{{192, 168, 1, 1}}));
  EXPECT_EQ(row.destination, (os::Ipv4Address{{203, 0, 113, 7}}));
  EXPECT_EQ(row.prefixLength, 32);
  EXPECT_EQ(row.metric, 1u);
  EXPECT_EQ(row.protocol, 3u);
  EXPECT_TRUE(CurrentBypassRoute().installed);
}

TEST_F(BypassRouteTest, ExistingRouteIsUpdated) {
  // A create that fails because the route already exists falls back to an update, and the outcome
  // is still logged as ok.
  routing.createError = os::kErrorObjectAlreadyExists;
  AddEndpointBypassRoute("203.0.113.7");
  EXPECT_THAT(routing.calls, ElementsAre("Best 203.0.113.7", "Create", "Update"));
  EXPECT_TRUE(CurrentBypassRoute().installed);
  EXPECT_THAT(LogLines(), ElementsAre("[mgr] bypass route 203.0.113.7/32 via gateway: ok"));

  // When the update fails with 87, the route counts as not installed, but the new row is saved
  // anyway and the error number is logged.
  routing.updateError = 87;
  AddEndpointBypassRoute("203.0.113.8");
  EXPECT_FALSE(CurrentBypassRoute().installed);
  EXPECT_EQ(CurrentBypassRoute().row.destination, (os::Ipv4Address{{203, 0, 113, 8}}));
  EXPECT_EQ(LogLines().back(), "[mgr] bypass route 203.0.113.8/32 via gateway: err 87");
}

TEST_F(BypassRouteTest, RejectedEndpointsLeaveTheSavedRoute) {
  AddEndpointBypassRoute("203.0.113.7");
  routing.calls.clear();
  // Rejected are an IPv6 literal, a name, three parts, an octet above 255, a leading zero, a
  // leading space and trailing text. Each is quoted as given in the log, and none reaches the
  // routing calls.
  for (const char* host : {"[2001:db8::1]", "vpn.example.net", "1.2.3", "1.2.3.256", "01.2.3.4",
                           " 1.2.3.4", "1.2.3.4; calc"}) {
    AddEndpointBypassRoute(host);
    EXPECT_EQ(LogLines().back(), std::string("[mgr] bypass route: bad endpoint ip '") + host + "'");
  }
  EXPECT_THAT(routing.calls, IsEmpty());

  // A failed lookup logs its error and leaves the earlier route installed and saved.
  routing.bestError = 1232;
  AddEndpointBypassRoute("198.51.100.1");
  EXPECT_EQ(LogLines().back(), "[mgr] bypass route: GetBestRoute2 failed 1232");
  EXPECT_TRUE(CurrentBypassRoute().installed);
  EXPECT_EQ(CurrentBypassRoute().row.destination, (os::Ipv4Address{{203, 0, 113, 7}}));
}

// A route failure does not block connecting: the error text is empty and the service starts once.
TEST_F(BypassRouteTest, EndpointWithoutRouteStillStartsService) {
  routing.bestError = 1232;
  EXPECT_EQ(ConnectTunnel("[Peer]\nEndpoint = 198.51.100.1:443\n"), "");
  EXPECT_EQ(scm.Count("Start"), 1);
  EXPECT_THAT(LogLines(), ElementsAre("[mgr] bypass route: GetBestRoute2 failed 1232",
                                      "[mgr] connect: service started ok"));
}

class DnsTest : public TunnelFixture {};

// The command line of a DnsClient script in the system's PowerShell of C:\Windows\System32.
std::string PowerShell(const std::string& script) {
  return "\"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe\" -NonInteractive "
         "-NoProfile -Command \"$PSModuleAutoLoadingPreference = 'None'; Import-Module -Name "
         "'C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\Modules\\DnsClient\\DnsClient.psd1'; " +
         script + "\"";
}

TEST_F(DnsTest, SetsPrimaryAddsOthersAndOneNrptRule) {
  // Whitespace, tabs and CR around the entries are trimmed, and names are dropped; only IPv4
  // addresses reach the commands. Scheduling only queues a thread, and nothing runs before
  // RunDetached. The metric is set first. The first address becomes the static primary and the
  // next is added at index 2. Old kivo NRPT rules are removed before one rule for '.' is added,
  // and then the cache is flushed.
  ScheduleTunnelDns(" 1.1.1.1,\t2606:4700::1111, dns.example , 8.8.8.8\r");
  ASSERT_EQ(detached.size(), 1u);
  EXPECT_THAT(commands.lines, IsEmpty());
  RunDetached();
  EXPECT_THAT(
      commands.lines,
      ElementsAre(
          "netsh interface ipv4 set interface name=\"kivo\" metric=1",
          "netsh interface ipv4 set dnsservers name=\"kivo\" static 1.1.1.1 primary validate=no",
          "netsh interface ipv4 add dnsservers name=\"kivo\" 8.8.8.8 index=2 validate=no",
          PowerShell("Get-DnsClientNrptRule | Where-Object { $_.Comment -eq 'kivo' } | "
                     "ForEach-Object { Remove-DnsClientNrptRule -Name $_.Name -Force }"),
          PowerShell("Add-DnsClientNrptRule -Namespace '.' -NameServers '1.1.1.1','8.8.8.8' "
                     "-Comment 'kivo'"),
          "ipconfig /flushdns"));
  for (std::uint32_t t : commands.timeouts) EXPECT_EQ(t, 15000u);
  // A single summary line gives the exit codes of the primary-server netsh run and the NRPT add.
  EXPECT_THAT(LogLines(), ElementsAre("[mgr] dns: iface netsh exit=0, nrpt add exit=0"));
}

// The elevated tools take nothing from the user's environment or profile: PowerShell and the
// DnsClient module come from the system folder by their full paths, and the environment of
// every tool, netsh and ipconfig too, is made from that folder alone.
TEST_F(DnsTest, ToolsStartFromTheSystemFolderWithItsOwnEnvironment) {
  // The user's PSModulePath, PATH and profiler variables must not reach any tool; only values
  // built from D:\OS\System32 may.
  env.system_folder = L"D:\\OS\\System32";
  env.vars[L"PSModulePath"] = L"C:\\Users\\u\\Documents\\WindowsPowerShell\\Modules";
  env.vars[L"COR_ENABLE_PROFILING"] = L"1";
  env.vars[L"PATH"] = L"C:\\Users\\u\\bin";
  ApplyTunnelDns({"9.9.9.9"});
  RemoveNrptRules();
  // Six commands in all: the five from ApplyTunnelDns (metric, primary, NRPT removal, NRPT add,
  // flush) and the one from RemoveNrptRules. Indices 2, 3 and 5 are PowerShell runs.
  ASSERT_EQ(commands.lines.size(), 6u);
  const std::vector<std::string> system = {
      "ComSpec=D:\\OS\\System32\\cmd.exe",
      "PATH=D:\\OS\\System32;D:\\OS;D:\\OS\\System32\\Wbem;D:\\OS\\System32\\WindowsPowerShell\\v1."
      "0",
      "PATHEXT=.COM;.EXE;.BAT;.CMD",
      "PSModulePath=D:\\OS\\System32\\WindowsPowerShell\\v1.0\\Modules",
      "SystemDrive=D:",
      "SystemRoot=D:\\OS",
      "TEMP=D:\\OS\\Temp",
      "TMP=D:\\OS\\Temp",
      "windir=D:\\OS"};
  for (size_t i : {2u, 3u, 5u}) {
    EXPECT_THAT(commands.lines[i],
                ::testing::StartsWith(
                    "\"D:\\OS\\System32\\WindowsPowerShell\\v1.0\\powershell.exe\" -NonInteractive "
                    "-NoProfile -Command \"$PSModuleAutoLoadingPreference = 'None'; Import-Module "
                    "-Name 'D:\\OS\\System32\\WindowsPowerShell\\v1.0\\Modules\\DnsClient\\"
                    "DnsClient.psd1'; "));
  }
  EXPECT_EQ(commands.lines[4], "ipconfig /flushdns");
  for (size_t i = 0; i < commands.lines.size(); ++i) {
    EXPECT_EQ(commands.environments[i], system) << commands.lines[i];
  }
}

TEST_F(DnsTest, PrimaryServerRetriedTwentyTimesThenRuleAddedAnyway) {
  // The primary-server command always exits 1 and the NRPT add exits 259; every other command
  // exits -1.
  commands.answer = [](const std::string& line) {
    if (line.find("static") != std::string::npos) return 1;
    if (line.find("Add-DnsClientNrptRule") != std::string::npos) return 259;
    return -1;
  };
  ApplyTunnelDns({"9.9.9.9"});
  int primaryRuns = 0;
  for (const std::string& line : commands.lines) primaryRuns += line.find("static") != line.npos;
  EXPECT_EQ(primaryRuns, 20);
  // Twenty 500 ms pauses, one after each failed attempt including the last. After that the setup
  // goes on to the NRPT rule and the flush.
  EXPECT_EQ(pauses, std::vector<std::uint32_t>(20, 500u));
  EXPECT_EQ(commands.lines.back(), "ipconfig /flushdns");
  EXPECT_THAT(LogLines(), ElementsAre("[mgr] dns: iface netsh exit=1, nrpt add exit=259"));
}

TEST_F(DnsTest, WaitsForTheAdapter) {
  // Three failed adapter lookups mean four lookups before the five commands run.
  routing.aliasFailures = 3;
  ApplyTunnelDns({"9.9.9.9"});
  EXPECT_EQ(routing.aliasLookups, 4);
  EXPECT_EQ(commands.lines.size(), 5u);

  // With lookups that never succeed, the setup gives up after 50 tries with 100 ms pauses between
  // them. It runs no command and logs that the interface never appeared.
  routing.aliasFailures = -1;
  routing.aliasLookups = 0;
  commands.lines.clear();
  pauses.clear();
  ApplyTunnelDns({"9.9.9.9"});
  EXPECT_EQ(routing.aliasLookups, 50);
  EXPECT_EQ(pauses, std::vector<std::uint32_t>(50, 100u));
  EXPECT_THAT(commands.lines, IsEmpty());
  EXPECT_EQ(LogLines().back(), "[mgr] dns: interface 'kivo' never appeared");
}

TEST_F(DnsTest, NothingToSetStartsNoThread) {
  // None of these leaves an IPv4 address: an empty value, IPv6 only, a name, an address followed
  // by shell text, a quoted address, and separators alone.
  for (const char* value :
       {"", "2606:4700::1111, ::1", "dns.example", "1.1.1.1 & calc", "'1.1.1.1'", ",, ,"}) {
    ScheduleTunnelDns(value);
  }
  EXPECT_THAT(detached, IsEmpty());
  EXPECT_THAT(commands.lines, IsEmpty());
}

TEST_F(DnsTest, HiddenCommandPassesTheExitCodeThrough) {
  // The fake's -1 comes back unchanged, and the call uses the 15 s timeout.
  commands.answer = [](const std::string&) { return -1; };
  EXPECT_EQ(RunHiddenCommand(L"missing.exe"), -1);
  EXPECT_THAT(commands.timeouts, ElementsAre(15000u));
}

// The DNS thread, the NRPT clean-up thread and the UI thread log at once.
TEST_F(DnsTest, ConcurrentLogLinesStayWhole) {
  // Real threads run four DNS setups and four disconnects, which clear the service first, while
  // 200 UI lines are written at the same time.
  realThreads = true;
  for (int i = 0; i < 4; ++i) ScheduleTunnelDns("1.1.1.1, 8.8.8.8");
  for (int i = 0; i < 4; ++i) {
    scm.exists = false;
    DisconnectTunnel();
  }
  for (int i = 0; i < 200; ++i) WriteDiagLog("[mgr] ui line " + std::to_string(i));
  JoinThreads();
  const std::string text = ReadFile(DataDir() / "diag.log");
  // A whole line is a time with milliseconds followed by one of the two expected messages; 204
  // matches means 200 UI lines and 4 DNS summaries.
  const std::regex line(
      R"(\d\d:\d\d:\d\d\.\d\d\d \[mgr\] (ui line \d+|dns: iface netsh exit=0, nrpt add exit=0)\r\n)");
  size_t lines = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator();
       ++it) {
    ++lines;
  }
  EXPECT_EQ(lines, 204u);
  size_t crlf = 0;
  // The regex iterator skips text that does not match, so line ends are counted on their own.
  // Exactly 204 shows there are no extra or broken lines.
  for (size_t pos = text.find("\r\n"); pos != std::string::npos; pos = text.find("\r\n", pos + 2)) {
    ++crlf;
  }
  EXPECT_EQ(crlf, 204u);
}

}  // namespace
}  // namespace kivo::testing
