// The stand-in library over the POSIX service contract, driven through the host's own modes.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "host/diag/diag_modes.h"
#include "host/os/library.h"
#include "host/os/os.h"
#include "host/os/private_file.h"
#include "host/os/text.h"
#include "host/tunnel/tunnel_service_mode.h"
#include "tests/host/os/fakes.h"

namespace kivo {
namespace {

using testing::ReadFileBytes;

class StandinService : public ::testing::Test {
 protected:
  // Fresh folder for each test; every path that is shared below lives under it.
  testing::TempDir dir;
  testing::FakeEnv env;
  // Holds the OS override for the fixture's lifetime, so the host sees `env` until the fixture is
  // destroyed.
  std::unique_ptr<os::ScopedOsOverride> scope;
  std::filesystem::path state_file;

  // Host and library each read the environment; both must see the same folders.
  void Share(const char* name, const std::filesystem::path& value) {
    // The real variable is for the library, and the fake entry is for the host's own environment
    // reads.
    testing::SetRealEnv(name, value.c_str());
    env.vars[os::Utf8ToWide(name)] = value.wstring();
  }

  void SetUp() override {
    // The state file sits in the temp folder. It is named to the library only in the test that
    // runs the service.
    state_file = dir.path() / "state";
    Share("ProgramData", dir.path());
    Share("KIVO_PIPE_DIR", dir.path() / "pipes");
    Share("KIVO_RING_LOG", dir.path() / "log.bin");
    // The fake executable path makes the host look for its library in the build output folder
    // named by the build macro.
    env.executable_path = os::Utf8ToWide(std::string(KIVO_STANDIN_OUT_DIR) + "/kivo");
    os::Os os;
    os.env = &env;
    scope = std::make_unique<os::ScopedOsOverride>(os);
  }
  void TearDown() override {
    // Clears every variable this fixture or its tests set in the real environment, including the
    // state file one set only mid-test.
    for (const char* name :
         {"ProgramData", "KIVO_PIPE_DIR", "KIVO_RING_LOG", "KIVO_SERVICE_STATE_FILE"}) {
      testing::SetRealEnv(name, nullptr);
    }
  }

  std::string State() { return ReadFileBytes(state_file); }

  // Synchronisation only: the library writes "running" once its pipe listens.
  bool AwaitState(const std::string& word) {
    // Polls up to 1000 times at 5 ms, about five seconds, then reports whether the word has
    // arrived.
    for (int i = 0; i < 1000 && State() != word; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return State() == word;
  }

  // NetLines: splits diag.log on CR LF, cuts the 13-character time prefix from each line, and
  // keeps only messages starting with "[net] ". Every line must end in CR LF.
  std::vector<std::string> NetLines() {
    std::vector<std::string> lines;
    std::string log = ReadFileBytes(dir.path() / "Kivo" / "diag.log");
    for (std::size_t at = 0; at < log.size();) {
      std::size_t end = log.find("\r\n", at);
      std::string message = log.substr(at + 13, end - at - 13);
      if (message.rfind("[net] ", 0) == 0) lines.push_back(message);
      at = end + 2;
    }
    return lines;
  }
};

TEST_F(StandinService, OutsideTheServiceManagerItReturnsFalseAtOnce) {
  // With no service manager to talk to, the mode gives up at once with exit code 1.
  ModeOutcome outcome = RunTunnelServiceMode(L"/tunnelservice");
  EXPECT_EQ(outcome.exitCode, 1);
  std::string log = ReadFileBytes(dir.path() / "Kivo" / "diag.log");
  EXPECT_NE(log.find("[svc] WireGuardTunnelService returned false\r\n"), std::string::npos) << log;
}

TEST_F(StandinService, ServesGrowingCountersUntilTheStopSignal) {
  RunDiagNetMode(L"/diagnet");
  // Before any service runs, the query logs an unavailable stats pipe first.
  EXPECT_EQ(NetLines().front(), "[net] stats pipe unavailable (tunnel not running?) err=2");

  auto conf = dir.path() / "kivo conf.conf";
  // As connect writes it: private, and within the policy the service applies again.
  ASSERT_EQ(os::WritePrivateFile(conf.wstring(),
                                 "[Interface]\nPrivateKey = k\n[Peer]\nPublicKey = a\n"
                                 "[Peer]\nPublicKey = b\n"),
            os::kErrorSuccess);
  // Set only now, so that the service started next records its states in the fixture's file.
  testing::SetRealEnv("KIVO_SERVICE_STATE_FILE", state_file.c_str());
  // The service mode blocks until the stop signal, so it runs on its own thread while this one
  // queries it.
  auto service = std::async(std::launch::async, [&] {
    return RunTunnelServiceMode(L"/tunnelservice \"" + conf.wstring() + L"\" kivo");
  });
  ASSERT_TRUE(AwaitState("running")) << State();

  // Two queries: the counters double from the first answer to the second, matching two peers at
  // requests 1 and 2.
  RunDiagNetMode(L"/diagnet");
  RunDiagNetMode(L"/diagnet");
  std::vector<std::string> lines = NetLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[net] uapi rx_bytes=3072 tx_bytes=1536"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[net] uapi rx_bytes=6144 tx_bytes=3072"),
            lines.end());

  // SIGTERM to this very process is the stop signal. service.get() then waits for the mode to
  // return and write "stopped".
  kill(getpid(), SIGTERM);
  ModeOutcome outcome = service.get();
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(State(), "stopped");

  // The dump shows three ring log lines, one of them the peer count taken from the two [Peer]
  // sections.
  RunDumpLogMode(L"/dumplog");
  std::string dump = ReadFileBytes(dir.path() / "Kivo" / "tunnel-log.txt");
  EXPECT_NE(dump.find("tunnel ring log: 3 lines\r\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("Running with 2 peer(s)"), std::string::npos) << dump;
}

}  // namespace
}  // namespace kivo
#endif
