/*
 * Tests RunTunnelServiceMode, which takes a /tunnelservice command line, reads the named
 * configuration, checks it and hands it as UTF-16 to the WireGuardTunnelService export of the
 * tunnel library. A fake library table maps the library path beside the executable to
 * RecordingExport, which stores its arguments in the global g_call and returns g_call.result.
 * Arrange resets g_call and registers that export again, so the loops call it before each case.
 * Outcomes are read from the taken flag, the exit code, g_call and the [svc] lines of the
 * diagnostic log.
 */
#include "host/tunnel/tunnel_service_mode.h"

#include "host/os/private_file.h"
#include "host/os/text.h"
#include "tests/host/diag/host_fixture.h"

namespace kivo {
namespace {

// Filled by RecordingExport; calls stays 0 when the mode never reaches the export.
struct ExportCall {
  int calls = 0;
  std::basic_string<os::Utf16Unit> configuration;
  std::basic_string<os::Utf16Unit> name;
  bool result = true;
};
ExportCall g_call;

// Both strings are copied out of the null-terminated pointers, so they stay readable after the
// call returns.
bool RecordingExport(const os::Utf16Unit* configuration, const os::Utf16Unit* name) {
  ++g_call.calls;
  g_call.configuration = configuration;
  g_call.name = name;
  return g_call.result;
}

class TunnelServiceModeTest : public testing::HostFixture {
 public:
  std::wstring library_path;

  void SetUp() override {
    HostFixture::SetUp();
    Arrange();
  }

  void Arrange() {
    g_call = ExportCall{};
    // Key under which the fake loader finds the export; clearing the map or this entry makes the
    // library or the export missing.
    library_path = TunnelLibraryPath(env.executable_path);
    libraries.libraries[library_path] = {
        {"WireGuardTunnelService", reinterpret_cast<void*>(&RecordingExport)}};
  }

  // As connect writes it: private to the system and the administrators.
  std::filesystem::path WriteConf(const std::string& name, const std::string& bytes) {
    auto path = root.path() / name;
    // A failed private write fails the test here rather than showing up later as a refusal.
    EXPECT_EQ(os::WritePrivateFile(path.wstring(), bytes), os::kErrorSuccess);
    return path;
  }
};

TEST_F(TunnelServiceModeTest, OtherCommandLinesAreNotTaken) {
  EXPECT_FALSE(RunTunnelServiceMode(L"").taken);
  EXPECT_FALSE(RunTunnelServiceMode(L"/diagnet /tunnelservices").taken);
  // A command line the mode does not take writes no log at all.
  EXPECT_FALSE(std::filesystem::exists(DataDir() / "diag.log"));
}

TEST_F(TunnelServiceModeTest, SwitchAloneRunsWithEmptyConfigurationAndTheDefaultName) {
  // Without a path, 0 bytes are read and the name defaults to kivo. The export is still called,
  // and its true gives exit code 0.
  ModeOutcome outcome = RunTunnelServiceMode(L"/tunnelservice");
  EXPECT_TRUE(outcome.taken);
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{
                               "[svc] tunnel service mode entered", "[svc] conf bytes read: 0",
                               "[svc] calling WireGuardTunnelService...",
                               "[svc] WireGuardTunnelService returned true"}));
  EXPECT_EQ(g_call.calls, 1);
  EXPECT_EQ(g_call.configuration, std::basic_string<os::Utf16Unit>());
  EXPECT_EQ(g_call.name, os::ToUtf16(L"kivo"));
}

TEST_F(TunnelServiceModeTest, QuotedPathWithBlanksAndSwitchInAnyCaseAndPosition) {
  // Cyrillic and an astral character must reach the library as UTF-16.
  std::string conf = "[Interface]\r\n# \xD0\x96 \xF0\x9F\x98\x80\r\n[Peer]\n";
  auto path = WriteConf("dir with blanks.conf", conf);
  // The switch is matched in mixed case after an unrelated first word. The quoted path is the next
  // argument and wg7 the name, while the trailing extra is ignored.
  std::wstring args = L"first /TunnelService \"" + path.wstring() + L"\" wg7 extra";
  ModeOutcome outcome = RunTunnelServiceMode(args);
  EXPECT_TRUE(outcome.taken);
  // The count is of UTF-8 bytes in the file, before any conversion to UTF-16.
  EXPECT_EQ(LogMessages()[1], "[svc] conf bytes read: " + std::to_string(conf.size()));
  EXPECT_EQ(g_call.configuration, os::ToUtf16(os::Utf8ToWide(conf)));
  EXPECT_EQ(g_call.name, os::ToUtf16(L"wg7"));
  // The library is loaded exactly once, from the path beside the executable.
  EXPECT_EQ(libraries.loaded_paths, std::vector<std::wstring>{library_path});
}

TEST_F(TunnelServiceModeTest, FailuresAreLoggedAndExitWithOne) {
  struct Case {
    const char* what;
    std::function<void(TunnelServiceModeTest&)> arrange;
    std::string last_line;
  } cases[] = {
      {"library missing", [](TunnelServiceModeTest& t) { t.libraries.libraries.clear(); },
       "[svc] LoadLibrary tunnel.dll FAILED: 126"},
      {"export missing",
       [](TunnelServiceModeTest& t) { t.libraries.libraries[t.library_path].clear(); },
       "[svc] GetProcAddress WireGuardTunnelService FAILED"},
      {"false result", [](TunnelServiceModeTest&) { g_call.result = false; },
       "[svc] WireGuardTunnelService returned false"},
  };
  for (const Case& c : cases) {
    Arrange();
    // Each case starts without a data directory, so its log holds only that run's lines.
    std::filesystem::remove_all(DataDir());
    c.arrange(*this);
    // missing.conf does not exist, yet the read reports 0 bytes and the run goes on to the
    // library, so each case fails at its own step.
    ModeOutcome outcome = RunTunnelServiceMode(L"/tunnelservice missing.conf");
    EXPECT_TRUE(outcome.taken) << c.what;
    EXPECT_EQ(outcome.exitCode, 1) << c.what;
    std::vector<std::string> log = LogMessages();
    // ASSERT ends the whole test, not only this case, before log[1] could be read out of range.
    ASSERT_GE(log.size(), 3u) << c.what;
    EXPECT_EQ(log[0], "[svc] tunnel service mode entered") << c.what;
    EXPECT_EQ(log[1], "[svc] conf bytes read: 0") << c.what;
    EXPECT_EQ(log.back(), c.last_line) << c.what;
  }
}

// What the library would run as SYSTEM is checked again where it is read: a file that is no
// longer the private one connect wrote, or whose text fails the policy, is never handed over.
TEST_F(TunnelServiceModeTest, ConfThatIsNotPrivateOrFailsThePolicyIsNotHandedOver) {
  testing::FakeSecurity security;
  os::Os table;
  table.security = &security;
  os::ScopedOsOverride faked(table);
  const auto squatted = WriteConf("squatted.conf", "[Interface]\nPrivateKey = k\n");
  security.descriptor = [&](const std::wstring& path) -> std::optional<os::ObjectSecurity> {
    if (std::filesystem::path(path) == squatted) return testing::SquattersObject();
    return std::nullopt;
  };
  const auto refused = WriteConf("refused.conf", "[Interface]\nPostUp = calc\n");
  const auto loopback = WriteConf("loopback.conf", "[Interface]\nDNS = 10.8.0.1,\v127.0.0.1\n");
  const struct {
    std::filesystem::path conf;
    std::string line;
  } cases[] = {
      {squatted,
       "[svc] conf refused: not private (owner " + os::WideToUtf8(testing::kStandardUserSid) + ")"},
      {refused, "[svc] conf refused: key PostUp"},
      {loopback, "[svc] conf refused: DNS server 127.0.0.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Arrange();
    std::filesystem::remove(DataDir() / "diag.log");
    ModeOutcome outcome = RunTunnelServiceMode(L"/tunnelservice \"" + c.conf.wstring() + L"\"");
    EXPECT_TRUE(outcome.taken);
    EXPECT_EQ(outcome.exitCode, 1);
    // A refused configuration never reaches the library: nothing is loaded and the export is not
    // called.
    EXPECT_EQ(g_call.calls, 0);
    EXPECT_TRUE(libraries.loaded_paths.empty());
    const std::vector<std::string> log = LogMessages();
    // Exactly three lines: entered, bytes read, then the refusal.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log.back(), c.line);
  }
#ifndef _WIN32
  // The platform's own answer: a file others may read is no longer private.
  security.descriptor = nullptr;
  const auto readable = WriteConf("readable.conf", "[Interface]\n");
  // Adding read access for others after the private write makes the platform's own check refuse
  // the file.
  std::filesystem::permissions(readable, std::filesystem::perms::others_read,
                               std::filesystem::perm_options::add);
  Arrange();
  EXPECT_EQ(RunTunnelServiceMode(L"/tunnelservice \"" + readable.wstring() + L"\"").exitCode, 1);
  EXPECT_EQ(g_call.calls, 0);
#endif
}

// The library name follows the executable's directory with the platform separator. A bare
// executable name has an empty directory, so the result starts with the separator.
TEST(TunnelLibraryPath, IsBesideTheExecutable) {
#ifdef _WIN32
  EXPECT_EQ(TunnelLibraryPath(L"C:\\Program Files\\Kivo\\kivo.exe"),
            L"C:\\Program Files\\Kivo\\tunnel.dll");
  // Only the separator before the library name is added; forward slashes already in the directory
  // are kept.
  EXPECT_EQ(TunnelLibraryPath(L"C:/x/kivo.exe"), L"C:/x\\tunnel.dll");
  EXPECT_EQ(TunnelLibraryPath(L"kivo.exe"), L"\\tunnel.dll");
#else
  EXPECT_EQ(TunnelLibraryPath(L"/opt/kivo/kivo"), L"/opt/kivo/libtunnel.so");
  EXPECT_EQ(TunnelLibraryPath(L"kivo"), L"/libtunnel.so");
#endif
}

}  // namespace
}  // namespace kivo
