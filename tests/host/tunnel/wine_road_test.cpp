// The whole road on the Windows build, run by tests/windows/tunnel_road.sh under Wine: the real
// service manager, the executable's service mode with the stand-in tunnel.dll and the real
// named pipe. Skipped unless KIVO_ROAD_EXE names the product executable (the script fails on a
// skip; scripts/windows-check leaves the Wine* suites to the scripts).
#ifdef _WIN32

// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/diag/data_directory.h"
#include "host/netconfig/background.h"
#include "host/netconfig/hidden_command.h"
#include "host/os/commands.h"
#include "host/os/env.h"
#include "host/os/os.h"
#include "host/os/routing.h"
#include "host/os/service_manager.h"
#include "host/os/text.h"
#include "host/tunnel/tunnel_connect.h"
#include "host/tunnel/tunnel_control.h"
#include "host/tunnel/tunnel_stats.h"
#include "tests/support/test_child.h"

namespace kivo {
namespace {

constexpr wchar_t kRoadExe[] = L"KIVO_ROAD_EXE";

class RoadEnv : public os::Env {
 public:
  std::optional<std::wstring> Get(const std::wstring& name) override {
    return os::PlatformEnv().Get(name);
  }
  std::wstring ExecutablePath() override { return os::PlatformEnv().Get(kRoadExe).value_or(L""); }
};

// Best route and alias lookups are the system's; forwarding rows are only recorded, so the
// check never changes the routing table of the machine that runs it.
class RecordingRouting : public os::Routing {
 public:
  os::SystemError GetBestRoute(const os::Ipv4Address& d, os::BestRoute* route) override {
    return os::PlatformRouting().GetBestRoute(d, route);
  }
  os::SystemError CreateRoute(const os::ForwardRow& row) override { return Record(row); }
  os::SystemError UpdateRoute(const os::ForwardRow& row) override { return Record(row); }
  os::SystemError DeleteRoute(const os::ForwardRow& row) override { return Record(row); }
  os::SystemError LuidFromAlias(const std::wstring& alias, std::uint64_t* luid) override {
    return os::PlatformRouting().LuidFromAlias(alias, luid);
  }
  std::vector<os::ForwardRow> rows;

 private:
  os::SystemError Record(const os::ForwardRow& row) {
    rows.push_back(row);
    return 0;
  }
};

class RecordingCommands : public os::Commands {
 public:
  std::int32_t RunHidden(const std::wstring& line, std::uint32_t) override {
    lines.push_back(line);
    return 0;
  }
  std::int32_t RunHiddenWithEnvironment(const std::wstring& line, const std::vector<std::wstring>&,
                                        std::uint32_t timeout) override {
    return RunHidden(line, timeout);
  }
  std::vector<std::wstring> lines;
};

template <class Done>
bool WaitFor(Done done) {
  for (int i = 0; i < 400; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

std::string ReadAll(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The file's access list in SDDL form.
std::wstring DaclOf(const std::wstring& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return L"";
  }
  LPWSTR text = nullptr;
  std::wstring result;
  if (ConvertSecurityDescriptorToStringSecurityDescriptorW(
          descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
    result = text;
    LocalFree(text);
  }
  LocalFree(descriptor);
  return result;
}

// Wine keeps no access lists on its files; the check reads them back only on Windows.
bool UnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

TEST(WineRoad, ConnectCountDisconnect) {
  if (!os::PlatformEnv().Get(kRoadExe)) GTEST_SKIP() << "run by tests/windows/tunnel_road.sh";
  RoadEnv env;
  RecordingRouting routing;
  os::Os table;
  table.env = &env;
  table.routing = &routing;
  os::ScopedOsOverride road(table);
  std::vector<std::function<void()>> background;
  bool fastPauses = false;
  ScopedBackgroundOverride keep(
      [&](std::uint32_t ms) {
        if (!fastPauses) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      },
      [&](std::function<void()> work) {
        background.push_back(std::move(work));
        return true;
      });

  // A configuration file left by an earlier run, readable by everyone.
  const std::wstring confPath = DataFilePath(L"kivo.conf");
  { std::ofstream(confPath.c_str()) << "old"; }

  const std::string conf =
      "[Interface]\r\nPrivateKey = k\r\nAddress = 10.8.0.2/32, fd00::2/128\r\nDNS = 1.1.1.1\r\n\r\n"
      "[Peer]\r\nPublicKey = p\r\nAllowedIPs = 0.0.0.0/0\r\nEndpoint = 127.0.0.1:51820\r\n\r\n"
      "[Peer]\r\nPublicKey = q\r\nAllowedIPs = 10.9.0.0/16\r\n";
  // The prefix has just started over, so Wine's service manager may still answer "database
  // locked" (1055) while it starts its own services: connect waits that out by itself.
  ASSERT_EQ(ConnectTunnel(conf), "");
  if (!UnderWine()) {
    EXPECT_EQ(DaclOf(confPath), L"D:P(A;;FA;;;SY)(A;;FA;;;BA)");
  }
  EXPECT_THAT(ReadAll(confPath), ::testing::StartsWith("[Interface]\nMTU = 1280\n"));

  ASSERT_TRUE(WaitFor([] { return QueryTunnelStatus() == "connected"; })) << QueryTunnelStatus();
  TunnelStats first;
  ASSERT_TRUE(WaitFor([&] { return (first = ReadTunnelStats()).rx > 0; }));
  // The stand-in serves one pipe instance at a time; a read between two instances gets 0.
  TunnelStats second;
  EXPECT_TRUE(WaitFor([&] { return (second = ReadTunnelStats()).rx > first.rx; }));
  EXPECT_GT(second.tx, first.tx);

  // A second host process reads the state back from the service manager.
  const std::wstring self = os::PlatformEnv().ExecutablePath();
  const std::wstring child = Quoted(self) + L" --child second_process_status ";
  // With this process's environment: the test program finds its runtime libraries on PATH. The
  // second answer shows that the child really compares.
  os::Commands& platform = os::PlatformCommands();
  EXPECT_EQ(platform.RunHidden(child + L"connected", kHiddenCommandTimeoutMs), 0);
  EXPECT_EQ(platform.RunHidden(child + L"disconnected", kHiddenCommandTimeoutMs), 1);

  DisconnectTunnel();
  DisconnectTunnel();
  ASSERT_TRUE(WaitFor([] { return QueryTunnelStatus() == "disconnected"; }));
  EXPECT_EQ(ReadTunnelStats().rx, 0);
  os::ServiceManager& scm = os::PlatformServiceManager();
  os::SystemError error = 0;
  os::ScHandle manager = scm.OpenManager(os::ManagerAccess::kConnect, &error);
  ASSERT_NE(manager, 0u);
  EXPECT_TRUE(WaitFor([&] {
    os::ScHandle service =
        scm.OpenNamedService(manager, L"KivoTunnel", os::ServiceAccess::kQueryStatus, &error);
    if (service != 0) scm.Close(service);
    return service == 0 && error == os::kErrorServiceDoesNotExist;
  }));
  scm.Close(manager);

  // The DNS and clean-up threads, on this system's paths (no adapter "kivo" here); commands are
  // recorded so nothing reaches this machine's settings.
  RecordingCommands commands;
  os::Os recordCommands;
  recordCommands.commands = &commands;
  os::ScopedOsOverride record(recordCommands);
  fastPauses = true;
  ASSERT_EQ(background.size(), 3u);
  for (auto& work : background) work();

  // Wine gives services C:\users\Public as ProgramData, so the service process logs there.
  const std::string log =
      ReadAll(DataFilePath(L"diag.log")) + ReadAll(L"C:\\users\\Public\\Kivo\\diag.log");
  EXPECT_THAT(log, ::testing::HasSubstr("[mgr] connect: stripped IPv6 from conf"));
  EXPECT_THAT(log, ::testing::HasSubstr("[mgr] connect: service started ok\r\n"));
  EXPECT_THAT(log, ::testing::HasSubstr("[svc] calling WireGuardTunnelService...\r\n"));
  EXPECT_THAT(log, ::testing::HasSubstr("[svc] WireGuardTunnelService returned true\r\n"));
  EXPECT_THAT(log, ::testing::ContainsRegex("bypass route"));
}

// The second host process: exits 0 when the status it reads is the one it was given.
KIVO_TEST_CHILD(second_process_status) {
  if (argc != 1) return 2;
  const std::string status = QueryTunnelStatus();
  if (status == argv[0]) return 0;
  std::fprintf(stderr, "status is '%s', not '%s'\n", status.c_str(), argv[0]);
  return 1;
}

// The real hidden-command backend: exit codes, a program that does not exist, an abandoned one.
TEST(WineRoad, HiddenCommands) {
  if (!os::PlatformEnv().Get(kRoadExe)) GTEST_SKIP() << "run by tests/windows/tunnel_road.sh";
  os::Commands& commands = os::PlatformCommands();
  EXPECT_EQ(commands.RunHidden(L"cmd /c exit 3", 15000), 3);
  EXPECT_EQ(commands.RunHidden(L"kivo-no-such-program.exe", 15000), -1);
  const std::wstring self = os::PlatformEnv().ExecutablePath();

  // A program of that name planted in the current folder is not run: bare names come from the
  // system folders only.
  wchar_t temp[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  const std::wstring planted = std::wstring(temp) + L"kivo-planted.exe";
  ASSERT_TRUE(CopyFileW(self.c_str(), planted.c_str(), FALSE));
  wchar_t previous[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, previous);
  SetCurrentDirectoryW(temp);
  EXPECT_EQ(commands.RunHidden(L"kivo-planted --child sleeper", 15000), -1);
  SetCurrentDirectoryW(previous);
  DeleteFileW(planted.c_str());

  EXPECT_EQ(commands.RunHidden(Quoted(self) + L" --child sleeper", 200), 259);
}

// A program that outlives the wait for it.
KIVO_TEST_CHILD(sleeper) {
  std::this_thread::sleep_for(std::chrono::seconds(5));
  return 0;
}

}  // namespace
}  // namespace kivo

#endif
