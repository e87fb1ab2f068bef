// The Windows build's modes end to end: kivo.exe started as a child with its own ProgramData.
// Run by tests/windows/host_modes.sh under Wine (KIVO_CHECK_EXE names kivo.exe); skipped
// otherwise.
#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <ctime>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "host/diag/ring_log.h"
#include "host/os/private_file.h"
#include "tests/host/os/fakes.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// Lines: splits text on CR LF. A trailing piece without CR LF is kept with a "<no CR LF>" marker,
// so that a comparison fails visibly instead of losing it. For example, "a\r\nb" gives {"a", "b<no
// CR LF>"}.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at) + "<no CR LF>");
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

class WineChecks : public ::testing::Test {
 protected:
  // Path of the program under check, taken from KIVO_CHECK_EXE.
  fs::path exe;
  // Temp folder passed to every child as ProgramData, so each test reads its own diag.log.
  testing::TempDir program_data;

  void SetUp() override {
    const char* path = std::getenv("KIVO_CHECK_EXE");
    // Skips when the variable is missing or empty.
    if (path == nullptr || *path == '\0') GTEST_SKIP() << "KIVO_CHECK_EXE not set";
    exe = fs::path(path);
  }

  fs::path DataDir() const { return program_data.path() / "Kivo"; }

  // Environment of this process with ProgramData and the `changed` variables ("NAME=value")
  // replaced.
  std::wstring Environment(std::vector<std::wstring> changed = {}) const {
    // ProgramData is always among the replaced variables, so a child never sees the real one.
    changed.push_back(L"ProgramData=" + program_data.wpath());
    // Matches an entry against the name up to and including '=', ignoring case, so "PATH=" also
    // replaces "Path=".
    auto replaced = [&](const wchar_t* entry) {
      for (const std::wstring& c : changed) {
        const std::size_t name = c.find(L'=') + 1;
        if (_wcsnicmp(entry, c.c_str(), name) == 0) return true;
      }
      return false;
    };
    std::wstring block;
    wchar_t* strings = GetEnvironmentStringsW();
    // The block is NUL-separated and ends at an empty string. The rebuilt block's final extra NUL
    // comes from the wstring's own terminator.
    for (wchar_t* s = strings; *s != 0; s += wcslen(s) + 1) {
      if (!replaced(s)) block += std::wstring(s) + L'\0';
    }
    FreeEnvironmentStringsW(strings);
    for (const std::wstring& c : changed) block += c + L'\0';
    return block;
  }

  // Start: quotes the program path and appends the arguments. CreateProcessW may write into the
  // command line, hence line.data(). Handles are not inherited, and the thread handle is closed at
  // once. It returns the process handle, or nullptr after recording a failure.
  HANDLE Start(const fs::path& program, const std::wstring& arguments,
               std::vector<std::wstring> changed = {}) const {
    std::wstring line = L"\"" + program.wstring() + L"\" " + arguments;
    std::wstring environment = Environment(std::move(changed));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup,
                        &process)) {
      ADD_FAILURE() << "CreateProcess failed: " << GetLastError();
      return nullptr;
    }
    CloseHandle(process.hThread);
    return process.hProcess;
  }

  // Finish: waits up to two minutes. If the wait does not succeed, the code stays 259; the handle
  // is closed either way. A null handle gives -1.
  static int Finish(HANDLE process) {
    if (process == nullptr) return -1;
    DWORD code = 259;
    if (WaitForSingleObject(process, 120000) == WAIT_OBJECT_0) GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return static_cast<int>(code);
  }

  int Run(const std::wstring& arguments, std::vector<std::wstring> changed = {}) const {
    return Finish(Start(exe, arguments, std::move(changed)));
  }

  // diag.log's messages, each line's time prefix checked.
  std::vector<std::string> LogMessages() const {
    // "HH:MM:SS.mmm " is 13 characters, and that many are cut from each line.
    static const std::regex prefix("^[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\\.[0-9]{3} ");
    std::vector<std::string> messages;
    for (const std::string& line : Lines(ReadFileBytes(DataDir() / "diag.log"))) {
      EXPECT_TRUE(std::regex_search(line, prefix)) << line;
      messages.push_back(line.size() > 13 ? line.substr(13) : line);
    }
    return messages;
  }
};

TEST_F(WineChecks, TunnelServiceOutsideTheServiceManagerLogsFalse) {
  // The blanks in the folder name check that the quoted conf path reaches the mode whole.
  auto conf = program_data.path() / "dir with blanks" / "kivo.conf";
  fs::create_directories(conf.parent_path());
  const std::string content = "[Interface]\r\n[Peer]\r\n";
  // The service takes only a private file, as connect writes it.
  ASSERT_EQ(os::WritePrivateFile(conf.wstring(), content), os::kErrorSuccess);
  // Mode names match regardless of case.
  EXPECT_EQ(Run(L"/TunnelService \"" + conf.wstring() + L"\" kivo"), 1);
  EXPECT_EQ(LogMessages(),
            (std::vector<std::string>{"[svc] tunnel service mode entered",
                                      "[svc] conf bytes read: " + std::to_string(content.size()),
                                      "[svc] calling WireGuardTunnelService...",
                                      "[svc] WireGuardTunnelService returned false"}));
}

TEST_F(WineChecks, MissingLibraryAndConcurrentProcessesAppendWholeLines) {
  // A copy of the program in a folder of its own, so that it finds no library beside it.
  fs::path alone = program_data.path() / "alone" / "kivo.exe";
  fs::create_directories(alone.parent_path());
  fs::copy_file(exe, alone);
  std::vector<HANDLE> processes;
  // The mode is found even after another argument, and no conf is read from it, so its byte count
  // is 0.
  for (int i = 0; i < 6; ++i) processes.push_back(Start(alone, L"x /tunnelservice"));
  for (HANDLE p : processes) EXPECT_EQ(Finish(p), 1);
  std::vector<std::string> messages = LogMessages();
  // Six processes at three lines each give 18 lines. With each message counted exactly six times,
  // no line was split or mixed with another.
  ASSERT_EQ(messages.size(), 18u);
  std::map<std::string, int> counts;
  for (const auto& m : messages) ++counts[m];
  EXPECT_EQ(counts["[svc] tunnel service mode entered"], 6);
  EXPECT_EQ(counts["[svc] conf bytes read: 0"], 6);
  EXPECT_EQ(counts["[svc] LoadLibrary tunnel.dll FAILED: 126"], 6);
}

TEST_F(WineChecks, DiagNetWithoutATunnel) {
  EXPECT_EQ(Run(L"/DIAGNET"), 0);
  EXPECT_EQ(LogMessages(),
            (std::vector<std::string>{"[net] stats pipe unavailable (tunnel not running?) err=2",
                                      "[net] wrote route table to net.txt"}));
  EXPECT_TRUE(fs::exists(DataDir() / "net.txt"));
}

// A route.bat and an ipconfig.bat at the front of the user's PATH, preferred by PATHEXT (and
// Wine has no route.exe of its own): neither runs elevated, and ipconfig's own output reaches
// net.txt.
TEST_F(WineChecks, DiagNetRunsNothingFromTheUsersPath) {
  const fs::path planted = program_data.path() / "user bin";
  fs::create_directories(planted);
  const fs::path marker = program_data.path() / "planted-ran.txt";
  for (const char* name : {"route.bat", "ipconfig.bat"}) {
    // Each batch file appends to the marker if it ever runs.
    WriteFileBytes(planted / name, "@echo planted>>\"" + marker.string() + "\"\r\n");
  }
  wchar_t path[32768];
  const DWORD n = GetEnvironmentVariableW(L"PATH", path, 32768);
  // The planted folder goes first. If PATH does not fit in the buffer, n reaches 32768 and the old
  // PATH is dropped.
  const std::wstring user_path = planted.wstring() + L";" + std::wstring(path, n < 32768 ? n : 0);
  // PATHEXT lists .BAT first, so an unqualified name would resolve to the planted batch file.
  EXPECT_EQ(Run(L"/diagnet", {L"PATH=" + user_path, L"PATHEXT=.BAT;.COM;.EXE"}), 0);
  EXPECT_FALSE(fs::exists(marker)) << ReadFileBytes(marker);
  // Under Wine the file can read empty for a moment after kivo.exe exited, until the handle
  // ipconfig inherited is let go.
  std::string net = ReadFileBytes(DataDir() / "net.txt");
  for (int i = 0; i < 40 && net.empty(); ++i) {
    Sleep(50);
    net = ReadFileBytes(DataDir() / "net.txt");
  }
  // Lowered so that the match does not depend on the case of ipconfig's output.
  for (char& c : net) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(net.find("dns suffix"), std::string::npos) << net;
}

// LocalClock: formats a time in seconds as local HH:MM:SS, the clock text that the dump writes
// before each entry.
std::string LocalClock(std::int64_t seconds) {
  __time64_t t = seconds;
  std::tm tm{};
  _localtime64_s(&tm, &t);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

TEST_F(WineChecks, DumpLogOfCraftedRingLogs) {
  const fs::path ring_log = RingLogPath();
  fs::create_directories(ring_log.parent_path());
  // Any existing ring log is moved aside and put back at the end. Errors are ignored, so a missing
  // file is fine.
  const fs::path saved = ring_log.wstring() + L".saved";
  std::error_code ignored;
  fs::rename(ring_log, saved, ignored);

  EXPECT_EQ(Run(L"/dumplog"), 0);
  // With no file, the dump holds a single line naming the path it looked at.
  EXPECT_EQ(ReadFileBytes(DataDir() / "tunnel-log.txt"),
            "log.bin not found at C:\\Program Files\\AmneziaWG\\Data\\log.bin\r\n");

  WriteFileBytes(ring_log, std::string("\xBE\xBA\xAD\x0B\0\0\0\0", 8));
  // Text on either side of the mode name does not stop the mode from being found.
  EXPECT_EQ(Run(L"a /dumplog b"), 0);
  EXPECT_EQ(ReadFileBytes(DataDir() / "tunnel-log.txt"), "tunnel ring log: 0 lines\r\n");

  // Wrong magic, wrapped order, a full 512-byte text and a truncated last entry.
  std::string log(kRingLogHeaderSize + kRingLogEntrySize * 3 + 100, '\0');
  // Writes entry i: an 8-byte little-endian time in nanoseconds (seconds × 10^9 plus 7, so the
  // clock text is unchanged), then the text at offset 8. replace swaps out exactly text.size()
  // bytes, so the buffer keeps its length.
  auto put = [&](std::size_t i, std::int64_t seconds, const std::string& text) {
    std::size_t at = kRingLogHeaderSize + kRingLogEntrySize * i;
    std::uint64_t ns = static_cast<std::uint64_t>(seconds) * 1000000000u + 7;
    for (int b = 0; b < 8; ++b) log[at + b] = static_cast<char>(ns >> (8 * b));
    log.replace(at + 8, text.size(), text);
  };
  const std::int64_t base = 1760000000;
  // Slot 0 holds the newest time, yet the expected dump lists entries oldest first. The last 100
  // bytes are too short for an entry and produce no line.
  put(0, base + 120, std::string(kRingLogTextSize, 'z'));
  put(1, base, "first");
  put(2, base + 60, "second");
  WriteFileBytes(ring_log, log);
  EXPECT_EQ(Run(L"/DumpLog"), 0);
  // The zeroed header yields the magic mismatch line before the entries are listed.
  EXPECT_EQ(ReadFileBytes(DataDir() / "tunnel-log.txt"),
            "log.bin magic mismatch (uninitialized)\r\ntunnel ring log: 3 lines\r\n" +
                LocalClock(base) + "  first\r\n" + LocalClock(base + 60) + "  second\r\n" +
                LocalClock(base + 120) + "  " + std::string(kRingLogTextSize, 'z') + "\r\n");

  fs::remove(ring_log, ignored);
  fs::rename(saved, ring_log, ignored);
}

// The stand-in tunnel.dll run by the service manager through kivo.exe's service mode.
class ServiceHandle {
 public:
  // ServiceHandle: closes the handle when it leaves scope, including after a failed ASSERT returns
  // early.
  explicit ServiceHandle(SC_HANDLE h) : h_(h) {}
  ~ServiceHandle() {
    if (h_ != nullptr) CloseServiceHandle(h_);
  }
  SC_HANDLE get() const { return h_; }

 private:
  SC_HANDLE h_;
};

// Polls up to 200 times at 50 ms, about ten seconds, and stops early if a query fails. It returns
// the last state read, or 0 if the first query failed.
DWORD AwaitServiceState(SC_HANDLE service, DWORD wanted) {
  SERVICE_STATUS status{};
  for (int i = 0; i < 200; ++i) {
    if (!QueryServiceStatus(service, &status) || status.dwCurrentState == wanted) break;
    Sleep(50);
  }
  return status.dwCurrentState;
}

TEST_F(WineChecks, StandinServesGrowingCountersAsAService) {
  auto conf = program_data.path() / "kivo.conf";
  ASSERT_EQ(os::WritePrivateFile(conf.wstring(),
                                 "[Interface]\n[Peer]\nPublicKey = a\n[Peer]\nPublicKey = b\n"),
            os::kErrorSuccess);
  ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  ASSERT_NE(manager.get(), nullptr) << GetLastError();
  // The service's command runs the program's service mode on the conf written above.
  std::wstring command =
      L"\"" + exe.wstring() + L"\" /tunnelservice \"" + conf.wstring() + L"\" kivo";
  ServiceHandle service(CreateServiceW(manager.get(), L"KivoCheckTunnel", L"KivoCheckTunnel",
                                       SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                       SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, command.c_str(),
                                       nullptr, nullptr, nullptr, nullptr, nullptr));
  ASSERT_NE(service.get(), nullptr) << GetLastError();
  // A freshly booted prefix keeps the service database locked for a while, and its first
  // service process can miss the start time-out while Wine brings up the service desktop.
  BOOL started = FALSE;
  DWORD error = 0;
  // Retries for up to 150 seconds, but only while the database is locked or the start times out;
  // any other error ends the loop.
  for (ULONGLONG t0 = GetTickCount64(); !started && GetTickCount64() - t0 < 150000;) {
    started = StartServiceW(service.get(), 0, nullptr);
    error = started ? 0 : GetLastError();
    if (error != ERROR_SERVICE_DATABASE_LOCKED && error != ERROR_SERVICE_REQUEST_TIMEOUT) break;
    Sleep(100);
  }
  // A service that never started is deleted before the assert, so it is not left registered.
  if (!started) DeleteService(service.get());
  ASSERT_TRUE(started) << error;
  EXPECT_EQ(AwaitServiceState(service.get(), SERVICE_RUNNING), DWORD{SERVICE_RUNNING});

  EXPECT_EQ(Run(L"/diagnet"), 0);
  EXPECT_EQ(Run(L"/diagnet"), 0);
  std::vector<std::string> messages = LogMessages();
  // Each run logs two lines, the counters and the route table line, so entries 0 and 2 are the
  // counters.
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[0], "[net] uapi rx_bytes=3072 tx_bytes=1536");
  EXPECT_EQ(messages[2], "[net] uapi rx_bytes=6144 tx_bytes=3072");

  SERVICE_STATUS status{};
  // The stop comes before the delete. The dump afterwards must show both the running line and the
  // shutdown line.
  EXPECT_TRUE(ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) << GetLastError();
  EXPECT_EQ(AwaitServiceState(service.get(), SERVICE_STOPPED), DWORD{SERVICE_STOPPED});
  DeleteService(service.get());

  EXPECT_EQ(Run(L"/dumplog"), 0);
  std::string dump = ReadFileBytes(DataDir() / "tunnel-log.txt");
  EXPECT_NE(dump.find("  [TUN] [kivo] Running with 2 peer(s)\r\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("  [TUN] [kivo] Shutting down\r\n"), std::string::npos) << dump;
}

}  // namespace
}  // namespace kivo
#endif
