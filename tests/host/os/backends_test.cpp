// The platform backends' failure numbers: the host's texts show them, so they must be the
// Windows ones on every platform.
#include <gtest/gtest.h>

#include "host/os/env.h"
#include "host/os/library.h"
#include "host/os/os.h"
#include "host/os/pipe.h"
#include "host/os/process.h"
#include "tests/host/os/fakes.h"

#ifdef _WIN32
#include <windows.h>
#endif

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace kivo::os {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

TEST(PlatformLibraries, MissingAndMalformedLibrariesFailWithSystemErrors) {
  TempDir dir;
  LibraryLoadResult missing = PlatformLibraries().Load((dir.path() / "tunnel.dll").wstring());
  EXPECT_EQ(missing.library, nullptr);
  EXPECT_EQ(missing.error, kErrorModNotFound);

  WriteFileBytes(dir.path() / "text.dll", "not a library");
  LibraryLoadResult malformed = PlatformLibraries().Load((dir.path() / "text.dll").wstring());
  EXPECT_EQ(malformed.library, nullptr);
  EXPECT_EQ(malformed.error, kErrorBadExeFormat);
}

class PipeBackend : public ::testing::Test {
 protected:
  TempDir dir;
  testing::FakeEnv env;
  std::unique_ptr<ScopedOsOverride> scope;
  void SetUp() override {
    env.vars[L"KIVO_PIPE_DIR"] = dir.wpath();
    Os os;
    os.env = &env;
    scope = std::make_unique<ScopedOsOverride>(os);
  }
};

TEST_F(PipeBackend, NoPipeFailsWithFileNotFound) {
  const std::wstring name = L"\\\\.\\pipe\\kivo-test-absent-" + dir.path().filename().wstring();
  PipeOpenResult opened = PlatformPipes().Open(name);
  EXPECT_EQ(opened.pipe, nullptr);
  EXPECT_EQ(opened.error, kErrorFileNotFound);
  EXPECT_EQ(PlatformPipes().Wait(name, 10), kErrorFileNotFound);
}

#ifndef _WIN32
TEST_F(PipeBackend, SocketPathsAreShortDistinctAndInThePipeFolder) {
  std::string a = PipeSocketPath(L"\\\\.\\pipe\\ProtectedPrefix\\Administrators\\AmneziaWG\\kivo");
  std::string b = PipeSocketPath(L"\\\\.\\pipe\\Other\\kivo");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind(dir.path().string() + "/kivo-", 0), 0u) << a;
  EXPECT_LT(a.size(), 108u);
  env.vars.erase(L"KIVO_PIPE_DIR");
  env.vars[L"ProgramData"] = L"/pd";
  EXPECT_EQ(PipeSocketPath(L"x").rfind("/pd/Kivo/pipes/x-", 0), 0u);
}

TEST_F(PipeBackend, FullBacklogIsABusyPipeAndAListenerIsOpenable) {
  const std::wstring name = L"\\\\.\\pipe\\busy";
  std::string path = PipeSocketPath(name);
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  EXPECT_EQ(PlatformPipes().Wait(name, 10), kErrorSuccess);
  std::vector<std::unique_ptr<PipeConnection>> held;
  SystemError error = kErrorSuccess;
  for (int i = 0; i < 8 && error == kErrorSuccess; ++i) {
    PipeOpenResult opened = PlatformPipes().Open(name);
    error = opened.error;
    if (opened.pipe) held.push_back(std::move(opened.pipe));
  }
  EXPECT_FALSE(held.empty());
  EXPECT_EQ(error, kErrorPipeBusy);
  close(listener);
}
#endif

#ifdef _WIN32
// The elevated host's data folder: what the system records, whatever the environment says.
TEST(PlatformEnv, TheKnownProgramDataFolderIgnoresTheEnvironment) {
  const std::optional<std::wstring> before = PlatformEnv().Get(L"ProgramData");
  SetEnvironmentVariableW(L"ProgramData", L"C:\\users\\Public\\planted");
  const std::optional<std::wstring> known = PlatformEnv().KnownProgramData();
  SetEnvironmentVariableW(L"ProgramData", before ? before->c_str() : nullptr);
  ASSERT_TRUE(known.has_value());
  EXPECT_NE(*known, L"C:\\users\\Public\\planted");
  ASSERT_GE(known->size(), 3u);
  EXPECT_EQ(known->substr(1, 2), L":\\");
}
#endif

struct Commands {
  std::wstring prints_both;
  std::wstring sleeps;
};

Commands PlatformCommands() {
#ifdef _WIN32
  return {L"cmd.exe /c echo out& echo err 1>&2", L"cmd.exe /c ping -n 30 127.0.0.1"};
#else
  return {L"/bin/sh -c \"echo out; echo err >&2\"", L"/bin/sh -c \"sleep 5\""};
#endif
}

TEST(PlatformProcesses, CapturesStandardOutputAndErrorInTheFile) {
  TempDir dir;
  auto out = dir.path() / "net.txt";
  WriteFileBytes(out, "old content that must go away");
  HiddenRunResult run =
      PlatformProcesses().RunHiddenToFile(PlatformCommands().prints_both, out.wstring(), 5000);
  EXPECT_EQ(run.status, HiddenRunStatus::kFinished) << "error " << run.error;
  std::string text = ReadFileBytes(out);
  EXPECT_NE(text.find("out"), std::string::npos) << text;
  EXPECT_NE(text.find("err"), std::string::npos) << text;
  EXPECT_EQ(text.find("old content"), std::string::npos);
}

TEST(PlatformProcesses, ReportsEachFailureStep) {
  TempDir dir;
  HiddenRunResult no_file = PlatformProcesses().RunHiddenToFile(
      PlatformCommands().prints_both, (dir.path() / "no" / "net.txt").wstring(), 1000);
  EXPECT_EQ(no_file.status, HiddenRunStatus::kOutputNotCreated);

  auto out = dir.path() / "net.txt";
  HiddenRunResult missing =
      PlatformProcesses().RunHiddenToFile(L"kivo-no-such-command-here.exe /x", out.wstring(), 1000);
  EXPECT_EQ(missing.status, HiddenRunStatus::kNotStarted);
  EXPECT_EQ(missing.error, kErrorFileNotFound);
  EXPECT_TRUE(std::filesystem::exists(out));

  HiddenRunResult slow =
      PlatformProcesses().RunHiddenToFile(PlatformCommands().sleeps, out.wstring(), 50);
  EXPECT_EQ(slow.status, HiddenRunStatus::kTimedOut);
}

}  // namespace
}  // namespace kivo::os
