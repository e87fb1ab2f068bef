/*
 * Runs the /diagnet mode against HostFixture's pipes, processes, files and environment. The mode
 * asks the tunnel's stats pipe for counters and logs them or the pipe error, then runs route and
 * ipconfig hidden and writes their output to net.txt in the data folder. Run requires the mode to
 * be taken with exit code 0, so each test checks only log lines and what the fixture recorded.
 */
#include "host/diag/diag_modes.h"
#include "host/os/commands.h"
#include "host/os/file_io.h"
#include "host/tunnel/uapi_counters.h"
#include "tests/host/diag/host_fixture.h"

namespace kivo {
namespace {

using os::kErrorFileNotFound;
using os::kErrorPipeBusy;
using os::kErrorSemTimeout;
using os::kErrorSuccess;

class DiagNetModeTest : public testing::HostFixture {
 protected:
  void Run(const std::wstring& arguments = L"/diagnet") {
    ModeOutcome outcome = RunDiagNetMode(arguments);
    EXPECT_TRUE(outcome.taken);
    EXPECT_EQ(outcome.exitCode, 0);
  }
};

TEST_F(DiagNetModeTest, SwitchIsFoundInAnyCaseAndPosition) {
  // Another switch leaves the mode untaken and opens no pipe.
  EXPECT_FALSE(RunDiagNetMode(L"/dumplog").taken);
  EXPECT_TRUE(pipes.opened_names.empty());
  Run(L"first /DiAgNeT");
}

// With no open results queued, opening the pipe fails with error 2; that is logged, net.txt is
// still written, and the tools run with a 5000 ms timeout.
TEST_F(DiagNetModeTest, NoTunnelLogsThePipeErrorAndStillWritesNetTxt) {
  Run();
  EXPECT_EQ(LogMessages(),
            (std::vector<std::string>{"[net] stats pipe unavailable (tunnel not running?) err=2",
                                      "[net] wrote route table to net.txt"}));
  EXPECT_EQ(pipes.opened_names, std::vector<std::wstring>{TunnelPipeName()});
  EXPECT_EQ(DataFile("net.txt"), "route table\r\n");
  EXPECT_EQ(processes.timeouts, std::vector<std::uint32_t>{5000});
}

// No shell and nothing of the user's environment: a route.bat on the user's PATH, a PATHEXT
// that prefers it or the AutoRun command never runs elevated. The tools are named by their full
// paths in the system folder the system reports, whatever the environment says.
TEST_F(DiagNetModeTest, TheToolsStartByTheirSystemPathsWithTheSystemEnvironment) {
  env.system_folder = L"D:\\OS\\System32";
  env.vars[L"PATH"] = L"C:\\Users\\u\\bin";
  env.vars[L"PATHEXT"] = L".BAT;.EXE";
  env.vars[L"SystemRoot"] = L"C:\\Users\\u\\fake";
  Run();
  ASSERT_EQ(processes.command_lines.size(), 1u);
  EXPECT_EQ(processes.command_lines[0],
            (std::vector<std::wstring>{L"\"D:\\OS\\System32\\route.exe\" print -4",
                                       L"\"D:\\OS\\System32\\ipconfig.exe\" /all"}));
  // The tools' environment is built from the system folder alone, so PATH, PATHEXT and SystemRoot
  // set above play no part.
  EXPECT_EQ(processes.environments[0], os::SystemToolEnvironment(L"D:\\OS\\System32"));
}

// A busy first open leads to one 1000 ms wait and, if it succeeds, one more open. Case 1 succeeds
// on retry; case 2 stays busy and logs 231; case 3's wait times out, logging 121 with no second
// open; case 4 logs 5 and neither waits nor retries, so three waits in all.
TEST_F(DiagNetModeTest, BusyPipeIsRetriedOnceAfterASuccessfulWait) {
  struct Case {
    std::deque<os::SystemError> opens, waits;
    std::string first_line;
    std::size_t open_count;
  } cases[] = {
      {{kErrorPipeBusy, kErrorSuccess}, {kErrorSuccess}, "[net] uapi rx_bytes=10 tx_bytes=20", 2},
      {{kErrorPipeBusy, kErrorPipeBusy},
       {kErrorSuccess},
       "[net] stats pipe unavailable (tunnel not running?) err=231",
       2},
      {{kErrorPipeBusy},
       {kErrorSemTimeout},
       "[net] stats pipe unavailable (tunnel not running?) err=121",
       1},
      {{os::kErrorAccessDenied}, {}, "[net] stats pipe unavailable (tunnel not running?) err=5", 1},
  };
  for (Case& c : cases) {
    // Each case starts from an empty data folder so LogMessages holds only this run's lines.
    std::filesystem::remove_all(DataDir());
    pipes.opened_names.clear();
    pipes.open_results = c.opens;
    pipes.wait_results = c.waits;
    pipes.answer_chunks = {"rx_bytes=10\ntx_bytes=20\n\n"};
    Run();
    EXPECT_EQ(LogMessages().front(), c.first_line);
    EXPECT_EQ(pipes.opened_names.size(), c.open_count);
  }
  EXPECT_EQ(pipes.wait_timeouts, (std::vector<std::uint32_t>{1000, 1000, 1000}));
}

TEST_F(DiagNetModeTest, CountersOfAllPeersAreSummed) {
  pipes.open_results = {kErrorSuccess};
  // The answer comes in two chunks split mid-peer; rx sums to 100 + 23 = 123 and tx to 7 + (-2) =
  // 5, so values are read as signed.
  pipes.answer_chunks = {"public_key=aa\r\nrx_bytes=100\r\ntx_bytes=7\r\npublic_key=bb\r\n",
                         "rx_bytes=23\r\ntx_bytes=-2\r\nerrno=0\r\n\r\n"};
  Run();
  EXPECT_EQ(pipes.written, "get=1\n\n");
  EXPECT_EQ(LogMessages().front(), "[net] uapi rx_bytes=123 tx_bytes=5");
}

TEST_F(DiagNetModeTest, CommandThatDoesNotStartStillLogsAndUncreatableFileEndsQuietly) {
  // A tool that never starts still leads to net.txt being written, empty, and the closing line
  // logged.
  processes.status = os::HiddenRunStatus::kNotStarted;
  Run();
  EXPECT_EQ(LogMessages().back(), "[net] wrote route table to net.txt");
  EXPECT_EQ(DataFile("net.txt"), "");

  std::filesystem::remove_all(DataDir());
  // A folder in the file's place makes the output impossible to create (a private one, which
  // is not moved aside).
  ASSERT_EQ(os::PlatformFiles().EnsurePrivateDirectory(DataDir().wstring()), os::kErrorSuccess);
  ASSERT_EQ(os::PlatformFiles().EnsurePrivateDirectory((DataDir() / "net.txt").wstring()),
            os::kErrorSuccess);
  processes.status = os::HiddenRunStatus::kFinished;
  // With net.txt impossible to create, the mode ends without its closing log line yet still exits
  // with 0, as Run requires.
  Run();
  EXPECT_EQ(LogMessages(),
            std::vector<std::string>{"[net] stats pipe unavailable (tunnel not running?) err=2"});
}

}  // namespace
}  // namespace kivo
