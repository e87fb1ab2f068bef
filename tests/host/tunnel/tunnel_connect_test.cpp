#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

#include "host/netconfig/bypass_route.h"
#include "host/os/file_io.h"
#include "host/tunnel/conf_policy.h"
#include "host/tunnel/conf_text.h"
#include "host/tunnel/tunnel_connect.h"
#include "tests/host/tunnel/tunnel_fakes.h"

namespace kivo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char kConf[] =
    "[Interface]\r\nPrivateKey = secret\r\nAddress = 10.8.0.2/32, fd00::2/128\r\n"
    "DNS = 1.1.1.1, 8.8.8.8\r\n\r\n[Peer]\r\nAllowedIPs = 0.0.0.0/0, ::/0\r\n"
    "Endpoint = 203.0.113.7:51820\r\n";

class ConnectTest : public TunnelFixture {
 protected:
  // A configuration cut short is not one the service may start: when the write of kivo.conf
  // stops at `limit` bytes (`connectCutShort` connects so), the connect fails, the partial file
  // goes, and the service manager is never asked.
  void ExpectAShortWriteStartsNothing(
      std::size_t limit, const std::function<std::string(const std::string&)>& connectCutShort) {
    ASSERT_EQ(ConnectTunnel("[Interface]\nPrivateKey = first\n"), "");
    scm.calls.clear();
    std::string conf = "[Interface]\nPrivateKey = second\n";
    while (conf.size() <= limit) conf += "[Peer]\nPublicKey = p\nAllowedIPs = 10.0.0.0/8\n";
    EXPECT_EQ(connectCutShort(conf), "conf_write_failed");
    EXPECT_FALSE(fs::exists(DataDir() / "kivo.conf"));
    EXPECT_THAT(scm.calls, IsEmpty());
    EXPECT_THAT(detached, IsEmpty());
  }
};

TEST_F(ConnectTest, CreatesServiceRoutesThenStartsAndSchedulesDns) {
  EXPECT_EQ(ConnectTunnel(kConf), "");

  EXPECT_EQ(ReadFile(DataDir() / "kivo.conf"),
            "[Interface]\nMTU = 1280\nPrivateKey = secret\nAddress = 10.8.0.2/32\n"
            "DNS = 1.1.1.1, 8.8.8.8\n\n[Peer]\nAllowedIPs = 0.0.0.0/0\n"
            "Endpoint = 203.0.113.7:51820\n");
  EXPECT_THAT(scm.calls, ElementsAre("OpenManager(all)", "OpenNamedService(all)", "CreateService",
                                     "SetSid", "Start", "CloseService", "CloseManager"));
  EXPECT_EQ(scm.config.displayName, L"Kivo VPN Tunnel");
  const std::wstring confPath = os::Utf8ToWide((DataDir() / "kivo.conf").string());
  EXPECT_EQ(scm.config.commandLine,
            L"\"C:\\Program Files\\Kivo\\kivo.exe\" /tunnelservice \"" + confPath + L"\" kivo");
  EXPECT_TRUE(scm.sidUnrestricted);
  EXPECT_THAT(routing.calls, ElementsAre("Best 203.0.113.7", "Create"));
  EXPECT_TRUE(CurrentBypassRoute().installed);
  ASSERT_EQ(detached.size(), 1u);
  EXPECT_THAT(LogLines(), ElementsAre("[mgr] connect: stripped IPv6 from conf (Windows IPv4-only)",
                                      "[mgr] bypass route 203.0.113.7/32 via gateway: ok",
                                      "[mgr] connect: service started ok"));
}

// The Windows access list is checked by the Windows run.
#ifndef _WIN32
TEST_F(ConnectTest, ConfFileIsPrivateAlsoWhenLeftFromEarlierRun) {
  ASSERT_EQ(os::PlatformFiles().EnsurePrivateDirectory(DataDir().wstring()), os::kErrorSuccess);
  { std::ofstream(DataDir() / "kivo.conf") << "old text that is longer than the new one"; }
  fs::permissions(DataDir() / "kivo.conf", fs::perms::all);
  const fs::path elsewhere = DataDir() / "other";
  { std::ofstream(elsewhere) << "keep"; }

  ConnectTunnel("");

  struct stat info;
  ASSERT_EQ(stat((DataDir() / "kivo.conf").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadFile(DataDir() / "kivo.conf"), "");

  // A link planted in its place is replaced, never written through.
  fs::remove(DataDir() / "kivo.conf");
  fs::create_symlink(elsewhere, DataDir() / "kivo.conf");
  ConnectTunnel("[Interface]\n");
  EXPECT_EQ(ReadFile(elsewhere), "keep");
  EXPECT_FALSE(fs::is_symlink(DataDir() / "kivo.conf"));
  EXPECT_EQ(ReadFile(DataDir() / "kivo.conf"), "[Interface]\nMTU = 1280\n");
}
#endif

#ifndef _WIN32
// A file the system lets grow to a few bytes only, as a full disk does: the write stops short.
class ShortFileLimit {
 public:
  explicit ShortFileLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &kept_);
    keptSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = kept_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~ShortFileLimit() {
    setrlimit(RLIMIT_FSIZE, &kept_);
    std::signal(SIGXFSZ, keptSignal_);
  }

 private:
  rlimit kept_{};
  void (*keptSignal_)(int) = nullptr;
};

TEST_F(ConnectTest, ShortWriteOfTheConfFailsAndLeavesNoFile) {
  ExpectAShortWriteStartsNothing(16, [](const std::string& conf) {
    ShortFileLimit limit(16);
    return ConnectTunnel(conf);
  });
}
#else
// Run by tests/windows/conf_short_write.sh, which starts this program with every file it writes
// limited to KIVO_FILE_LIMIT bytes (ulimit -f): the system's write stops short there, as on a
// full disk.
class WineFileLimit : public ConnectTest {};

TEST_F(WineFileLimit, AShortWriteOfTheConfFailsAndLeavesNoFile) {
  const char* limit = std::getenv("KIVO_FILE_LIMIT");
  ASSERT_TRUE(limit != nullptr && *limit != '\0') << "KIVO_FILE_LIMIT must name the limit";
  ExpectAShortWriteStartsNothing(std::stoul(limit),
                                 [](const std::string& conf) { return ConnectTunnel(conf); });
}
#endif

TEST_F(ConnectTest, ExistingServiceIsStoppedAndReconfigured) {
  scm.exists = true;
  scm.state = os::ServiceState::kRunning;
  EXPECT_EQ(ConnectTunnel("[Interface]\n"), "");
  EXPECT_THAT(scm.calls,
              ElementsAre("OpenManager(all)", "OpenNamedService(all)", "SendStop", "Query", "Query",
                          "Reconfigure", "SetSid", "Start", "CloseService", "CloseManager"));
  EXPECT_THAT(pauses, ElementsAre(100u));
  EXPECT_EQ(scm.config.displayName, L"Kivo VPN Tunnel");
  // No endpoint, no DNS line: no route and no DNS thread.
  EXPECT_THAT(routing.calls, IsEmpty());
  EXPECT_THAT(detached, IsEmpty());
}

TEST_F(ConnectTest, ServiceThatNeverStopsIsPolledFiftyTimesAndAlreadyRunningCountsAsStarted) {
  scm.exists = true;
  scm.state = os::ServiceState::kRunning;
  scm.neverStops = true;
  scm.startError = os::kErrorServiceAlreadyRunning;
  EXPECT_EQ(ConnectTunnel("[Interface]\nDNS = 9.9.9.9\n"), "");
  EXPECT_EQ(scm.Count("Query"), 50);
  EXPECT_EQ(pauses.size(), 50u);
  EXPECT_EQ(scm.Count("Reconfigure"), 1);
  EXPECT_EQ(detached.size(), 1u);
  EXPECT_EQ(LogLines().back(), "[mgr] connect: service started ok");
}

// A service manager still starting its own services answers "database locked": the start asks
// again for a few seconds, then fails with that answer.
TEST_F(ConnectTest, LockedServiceDatabaseIsWaitedOutForTenSeconds) {
  const struct {
    int lockedStarts;
    std::string result;
    int starts;
  } cases[] = {{3, "", 4}, {39, "", 40}, {1000, "start_service_failed:1055", 40}};
  for (const auto& c : cases) {
    scm.calls.clear();
    scm.exists = false;
    scm.state = os::ServiceState::kStopped;
    pauses.clear();
    scm.lockedStarts = c.lockedStarts;
    EXPECT_EQ(ConnectTunnel("[Interface]\nDNS = 9.9.9.9\n"), c.result);
    EXPECT_EQ(scm.Count("Start"), c.starts);
    EXPECT_EQ(pauses, std::vector<std::uint32_t>(c.starts - 1, 250u));
    EXPECT_EQ(LogLines().back(),
              "[mgr] connect: " + (c.result.empty() ? "service started ok" : c.result));
  }
}

// A refused text changes nothing: the file, the service and the network stay as they were.
TEST_F(ConnectTest, RefusedConfTouchesNothingAndNamesTheKey) {
  ASSERT_EQ(os::PlatformFiles().EnsurePrivateDirectory(DataDir().wstring()), os::kErrorSuccess);
  { std::ofstream(DataDir() / "kivo.conf") << "previous"; }
  EXPECT_EQ(ConnectTunnel("[Interface]\nPrivateKey = secret\nPostUp = cmd /c calc\n[Peer]\n"
                          "Endpoint = 203.0.113.7:1\n"),
            "conf_refused");
  EXPECT_EQ(ConnectTunnel("[Interface]\nDNS = 127.0.0.1\n"), "conf_refused");
  EXPECT_EQ(ReadFile(DataDir() / "kivo.conf"), "previous");
  EXPECT_THAT(scm.calls, IsEmpty());
  EXPECT_THAT(routing.calls, IsEmpty());
  EXPECT_THAT(detached, IsEmpty());
  EXPECT_THAT(LogLines(), ElementsAre("[mgr] connect: conf refused: key PostUp",
                                      "[mgr] connect: conf refused: DNS server 127.0.0.1"));
}

// A comment is cut off before anything reads a line, so what follows "#" is never a server: not
// in the written file, not in the DNS commands. What is written passes the policy itself.
TEST_F(ConnectTest, InlineCommentsNeverBecomeDnsServers) {
  for (const char* line : {"DNS = 10.8.0.1 #:,127.0.0.1", "DNS = 10.8.0.1 #,127.0.0.1",
                           "DNS = 10.8.0.1\t#,127.0.0.1", "DNS\t=\t10.8.0.1\t#:\t,127.0.0.1",
                           "dns = 10.8.0.1 #:,127.0.0.1", "DNS = 10.8.0.1 # ::1, 127.0.0.1"}) {
    SCOPED_TRACE(line);
    commands.lines.clear();
    detached.clear();
    ASSERT_EQ(ConnectTunnel(std::string("[Interface]\nPrivateKey = k\n") + line + "\n"), "");
    const std::string written = ReadFile(DataDir() / "kivo.conf");
    EXPECT_EQ(written.find("127.0.0.1"), std::string::npos) << written;
    EXPECT_EQ(ConfRefusal(written), "");
    EXPECT_EQ(DnsValueFromConf(written), "10.8.0.1");
    RunDetached();
    ASSERT_FALSE(commands.lines.empty());
    for (const std::string& command : commands.lines) {
      EXPECT_EQ(command.find("127.0.0.1"), std::string::npos) << command;
    }
  }
  // The same loopback outside the comment is refused, in whatever case the key is written.
  for (const char* line : {"DNS = 127.0.0.1 # 10.8.0.1", "dNS = 10.8.0.1,\t127.0.0.1\t#"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(ConnectTunnel(std::string("[Interface]\n") + line + "\n"), "conf_refused");
  }
}

struct FailureCase {
  const char* name;
  std::function<void(const fs::path&, FakeServiceManager&)> arrange;
  const char* error;
  bool logged;
};

// Keeps the case name, not a byte dump, in test listings.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ConnectFailureTest : public TunnelFixture,
                           public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ConnectFailureTest, ReturnsHostErrorString) {
  GetParam().arrange(DataDir(), scm);
  EXPECT_EQ(ConnectTunnel("[Interface]\nDNS = 1.1.1.1\n[Peer]\nEndpoint = 203.0.113.7:1\n"),
            GetParam().error);
  EXPECT_THAT(detached, IsEmpty());
  std::vector<std::string> log = LogLines();
  if (GetParam().logged) {
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), std::string("[mgr] connect: ") + GetParam().error);
  } else {
    EXPECT_THAT(log, IsEmpty());
  }
  EXPECT_EQ(scm.openHandles, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConnectFailureTest,
    ::testing::Values(
        FailureCase{"ConfWrite",
                    [](const fs::path& dir, FakeServiceManager&) {
                      // A private file in the folder's place (so it is not moved aside as a
                      // stranger's would be): no folder, nothing written. A folder named
                      // kivo.conf would not do: the configuration is always made new, and
                      // Windows renames a folder in its way as readily as a file.
                      os::PlatformFiles().WriteAll(dir.wstring(), "not a folder");
                    },
                    "conf_write_failed", false},
        FailureCase{"ScmOpen",
                    [](const fs::path&, FakeServiceManager& s) { s.openManagerError = 5; },
                    "scm_open_failed:5", false},
        FailureCase{"Reconfigure",
                    [](const fs::path&, FakeServiceManager& s) {
                      s.exists = true;
                      s.reconfigureError = 1072;
                    },
                    "reconfigure_failed:1072", false},
        FailureCase{"Create",
                    [](const fs::path&, FakeServiceManager& s) {
                      s.openServiceError = 5;
                      s.createError = 1073;
                    },
                    "create_service_failed:1073/open:5", false},
        FailureCase{"CreateUnsigned",
                    [](const fs::path&, FakeServiceManager& s) { s.createError = 0x80070005u; },
                    "create_service_failed:2147942405/open:1060", false},
        FailureCase{"Start", [](const fs::path&, FakeServiceManager& s) { s.startError = 1053; },
                    "start_service_failed:1053", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kivo::testing
