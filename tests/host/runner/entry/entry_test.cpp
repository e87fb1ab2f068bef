/*
 * Drives RunHostEntry with a fake platform whose every call appends a tag to a shared log, so the
 * order of steps is compared as a list. Three fake modes are tried first, in the order given; the
 * first whose switch appears ends the run with its code. Otherwise the guard is taken, and either
 * the first instance is activated or console, COM, window, loop, COM teardown and window
 * destruction follow. Further tests check what reaches the window, that joined arguments split
 * back unchanged, and the plugin registration order.
 */
#include "host/runner/entry.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "engine/plugins.h"
#include "engine/testing/desktop_fakes.h"
#include "host/os/command_line.h"
#include "host/runner/host_plugins.h"

namespace kivo {
namespace {

// FakeMode is handed over as a plain function pointer and cannot capture, so each test points this
// at its local log and resets it to null afterwards.
std::vector<std::string>* g_log = nullptr;

// Three modes that each take one switch, as the real ones do, and log that they were asked.
template <int Index>
ModeOutcome FakeMode(const std::wstring& arguments) {
  // Switch and exit code are paired by Index: mode 0 takes /tunnelservice and returns 7, mode 2
  // takes /diagnet and returns 3.
  static const wchar_t* const kSwitches[] = {L"/tunnelservice", L"/dumplog", L"/diagnet"};
  static const int kCodes[] = {7, 0, 3};
  g_log->push_back("mode" + std::to_string(Index));
  // A substring search, so the switch may sit anywhere, as in "x /diagnet".
  bool taken = arguments.find(kSwitches[Index]) != std::wstring::npos;
  // An untaken mode reports code 0; the cases expect the entry to move on to the next mode then.
  return ModeOutcome{taken, taken ? kCodes[Index] : 0};
}

// Public fields pick the guard and window results to return and capture what OpenMainWindow was
// given.
class FakePlatform : public EntryPlatform {
 public:
  explicit FakePlatform(std::vector<std::string>& log) : _log(log) {}
  InstanceGuard guard = InstanceGuard::kFirst;
  bool windowOpens = true;
  std::string openedData;
  std::vector<std::string> openedArguments;
  WindowPlacement openedPlacement{};

  InstanceGuard AcquireSingleInstance() override {
    _log.push_back("guard");
    return guard;
  }
  void ActivateFirstInstance() override { _log.push_back("activate"); }
  void AttachConsole() override { _log.push_back("console"); }
  void InitializeCom() override { _log.push_back("com"); }
  void UninitializeCom() override { _log.push_back("uncom"); }
  std::string dataFolder = "/opt/kivo/data";
  std::string DataFolder() override { return dataFolder; }
  // Non-ASCII arguments show that the list reaches the project unchanged.
  std::vector<std::string> EntryArguments() override { return {"--x", "é"}; }
  // Reads back the data folder and arguments the entry built the project from.
  bool OpenMainWindow(const engine::EngineProject& project,
                      const WindowPlacement& placement) override {
    _log.push_back("open");
    openedData = project.dataFolder();
    openedArguments = project.entryArguments();
    openedPlacement = placement;
    return windowOpens;
  }
  void RunMessageLoop() override { _log.push_back("loop"); }
  void DestroyMainWindow() override { _log.push_back("destroy"); }

 private:
  // Borrowed; the test's log is declared before the platform, so it outlives it.
  std::vector<std::string>& _log;
};

// One row: arguments and fake results in, exit code and logged steps out.
struct EntryCase {
  const char* name;
  std::wstring arguments;
  InstanceGuard guard;
  bool windowOpens;
  int exitCode;
  std::vector<std::string> steps;
};

TEST(HostEntry, ModesThenGuardThenWindowWithTheRightExitCodes) {
  const std::vector<std::string> gui = {"mode0", "mode1", "mode2", "guard", "console",
                                        "com",   "open",  "loop",  "uncom", "destroy"};
  // A mode still wins over a second instance because the guard is never reached; a failed window
  // skips the loop and COM teardown but still destroys, with exit code 1.
  const EntryCase cases[] = {
      {"service mode ends at once",
       L"/tunnelservice C:\\kivo.conf kivo",
       InstanceGuard::kFirst,
       true,
       7,
       {"mode0"}},
      {"dump log asked second", L"/dumplog", InstanceGuard::kFirst, true, 0, {"mode0", "mode1"}},
      {"diagnet asked third",
       L"x /diagnet",
       InstanceGuard::kFirst,
       true,
       3,
       {"mode0", "mode1", "mode2"}},
      {"modes win over a running GUI",
       L"/dumplog",
       InstanceGuard::kSecondInstance,
       true,
       0,
       {"mode0", "mode1"}},
      {"normal GUI run", L"", InstanceGuard::kFirst, true, 0, gui},
      {"no guard still runs", L"", InstanceGuard::kUnguarded, true, 0, gui},
      {"second instance",
       L"",
       InstanceGuard::kSecondInstance,
       true,
       0,
       {"mode0", "mode1", "mode2", "guard", "activate"}},
      {"window fails",
       L"",
       InstanceGuard::kFirst,
       false,
       1,
       {"mode0", "mode1", "mode2", "guard", "console", "com", "open", "destroy"}},
  };
  for (const auto& c : cases) {
    // Failures are labelled with the case name.
    SCOPED_TRACE(c.name);
    std::vector<std::string> log;
    // Each case gets a fresh log.
    g_log = &log;
    FakePlatform platform(log);
    platform.guard = c.guard;
    platform.windowOpens = c.windowOpens;
    int code = RunHostEntry(c.arguments, {&FakeMode<0>, &FakeMode<1>, &FakeMode<2>}, platform);
    EXPECT_EQ(code, c.exitCode);
    EXPECT_EQ(log, c.steps);
  }
  // The log is about to go out of scope, so the pointer must not be left dangling.
  g_log = nullptr;
}

TEST(HostEntry, OpensTheMainWindowFromTheDataFolderWithTheEntryArguments) {
  std::vector<std::string> log;
  g_log = &log;
  FakePlatform platform(log);
  // With no modes the run goes straight to the guard, which the fake grants.
  RunHostEntry(L"", {}, platform);
  EXPECT_EQ(platform.openedData, "/opt/kivo/data");
  EXPECT_EQ(platform.openedArguments, (std::vector<std::string>{"--x", "é"}));
  // The placement is chosen by the entry itself: title "kivo" at 10,10, sized 400 by 720.
  EXPECT_EQ(platform.openedPlacement.title, L"kivo");
  EXPECT_EQ(platform.openedPlacement.x, 10);
  EXPECT_EQ(platform.openedPlacement.y, 10);
  EXPECT_EQ(platform.openedPlacement.width, 400);
  EXPECT_EQ(platform.openedPlacement.height, 720);
  g_log = nullptr;
}

TEST(HostEntry, AnUnknownDataFolderOpensNoWindow) {
  std::vector<std::string> log;
  g_log = &log;
  FakePlatform platform(log);
  // An empty data folder counts as unknown: kExitWindowFailed and no OpenMainWindow call.
  platform.dataFolder.clear();
  EXPECT_EQ(RunHostEntry(L"", {}, platform), kExitWindowFailed);
  EXPECT_EQ(std::count(log.begin(), log.end(), "open"), 0);
  g_log = nullptr;
}

TEST(HostEntry, JoinedArgumentsSplitBackToTheSameList) {
  // Quotes, trailing backslashes, a backslash before a space, an empty argument, leading UNC
  // backslashes and a backslash before a quote are the cases Windows splitting treats specially.
  const std::vector<std::vector<std::wstring>> lists = {
      {L"/diagnet"},
      {L"/tunnelservice", L"C:\\Program Data\\Kivo\\kivo.conf", L"kivo"},
      {L"a\"b", L"tail\\", L"with space\\", L""},
      {L"\\\\server\\share", L"x\\\"y"},
  };
  for (const auto& list : lists) {
    // The splitter reads its first word as a program name, so one is put in front.
    auto split = os::SplitByWindowsRules(L"kivo.exe " + JoinArguments(list), L"kivo.exe");
    ASSERT_FALSE(split.empty());
    // The program name put in front is dropped before comparing.
    EXPECT_EQ(std::vector<std::wstring>(split.begin() + 1, split.end()), list);
  }
}

TEST(HostPlugins, EightRegistrarsInTheirFixedOrder) {
  engine::testing::FakeEngine engine;
  RegisterHostPlugins(engine);
  // The expected names run in registration order, with window control last.
  EXPECT_EQ(
      engine.RegisteredPluginNames(),
      (std::vector<std::string>{engine::kFileDialogPluginName, engine::kPushAuthGluePluginName,
                                engine::kPushCoreGluePluginName, engine::kDisplayQueryPluginName,
                                engine::kSharePluginName, engine::kSystemTrayPluginName,
                                engine::kUrlOpeningPluginName, engine::kWindowControlPluginName}));
}

}  // namespace
}  // namespace kivo
