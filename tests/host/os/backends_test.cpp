// The platform backends' failure numbers: the host's texts show them, so they must be the
// Windows ones on every platform.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "host/os/commands.h"
#include "host/os/env.h"
#include "host/os/library.h"
#include "host/os/os.h"
#include "host/os/pipe.h"
#include "host/os/process.h"
#include "host/os/service_manager.h"
#include "tests/host/os/fakes.h"
#include "tests/support/test_child.h"

#ifdef _WIN32
#include <windows.h>

#include <knownfolders.h>
#include <sddl.h>
#include <shlobj.h>

#include "host/os/win32/private_look.h"
#endif

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace kivo::os {
namespace {

using testing::ReadFileBytes;
using testing::SetRealEnv;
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

#ifdef _WIN32
// The executable the tunnel service may run: in the folder the installer recorded in its
// administrators' key, else in Program Files.
TEST(PlatformEnv, TheInstalledExecutableIsInTheRecordedFolderElseInProgramFiles) {
  PWSTR programs = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramFilesX64, 0, nullptr, &programs)));
  const std::wstring expected = std::wstring(programs) + L"\\Kivo\\kivo.exe";
  CoTaskMemFree(programs);
  HKEY key = nullptr;
  DWORD made = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Kivo", 0, nullptr, 0,
                            KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &key, &made),
            ERROR_SUCCESS);
  RegDeleteValueW(key, L"InstallFolder");
  EXPECT_EQ(PlatformEnv().InstalledExecutable(), expected);
  const wchar_t recorded[] = L"D:\\Elsewhere\\Kivo\\";
  ASSERT_EQ(RegSetValueExW(key, L"InstallFolder", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(recorded), sizeof recorded),
            ERROR_SUCCESS);
  EXPECT_EQ(PlatformEnv().InstalledExecutable(), L"D:\\Elsewhere\\Kivo\\kivo.exe");
  RegDeleteValueW(key, L"InstallFolder");
  RegCloseKey(key);
  if (made == REG_CREATED_NEW_KEY) RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Kivo");
}

// The running image by the path the system resolves (the checks start this program through a
// folder link), the same file as the one started.
TEST(PlatformEnv, TheRunningImageIsNamedByItsFinalPath) {
  const std::wstring started = PlatformEnv().ExecutablePath();
  const std::wstring final_path = PlatformEnv().ExecutableFinalPath();
  ASSERT_FALSE(final_path.empty());
  EXPECT_NE(final_path.rfind(L"\\\\?\\", 0), 0u) << "the \\\\?\\ prefix is left on";
  const auto identity = [](const std::wstring& path) {
    HANDLE file =
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, 7, nullptr, OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool got = file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return got ? std::to_wstring(info.dwVolumeSerialNumber) + L":" +
                     std::to_wstring(info.nFileIndexHigh) + L":" +
                     std::to_wstring(info.nFileIndexLow)
               : std::wstring();
  };
  EXPECT_FALSE(identity(final_path).empty());
  EXPECT_EQ(identity(final_path), identity(started));
}
#endif

struct Programs {
  std::wstring prints_both;   // "out" on standard output, then "err" on standard error
  std::wstring prints_given;  // the value of KIVO_GIVEN
  std::wstring sleeps;
};

Programs TestPrograms() {
#ifdef _WIN32
  return {L"cmd.exe /c echo out& echo err 1>&2", L"cmd.exe /c echo %KIVO_GIVEN%",
          L"cmd.exe /c ping -n 30 127.0.0.1"};
#else
  return {L"/bin/sh -c \"echo out; echo err >&2\"", L"/bin/sh -c \"echo $KIVO_GIVEN\"",
          L"/bin/sleep 5"};
#endif
}

// What a command gets as its whole environment: the system tool's and one variable more.
std::vector<std::wstring> GivenEnvironment() {
  std::vector<std::wstring> environment = SystemToolEnvironment(SystemFolder(PlatformEnv()));
  environment.push_back(L"KIVO_GIVEN=given");
  return environment;
}

TEST(PlatformProcesses, RunsTheCommandsInTurnIntoTheFileWithTheGivenEnvironment) {
  TempDir dir;
  auto out = dir.path() / "net.txt";
  WriteFileBytes(out, "old content that must go away");
  SetRealEnv("KIVO_GIVEN", "from-the-parent");
  HiddenRunResult run =
      PlatformProcesses().RunHiddenToFile({TestPrograms().prints_both, TestPrograms().prints_given},
                                          out.wstring(), GivenEnvironment(), 5000);
  SetRealEnv("KIVO_GIVEN", nullptr);
  EXPECT_EQ(run.status, HiddenRunStatus::kFinished) << "error " << run.error;
  std::string text = ReadFileBytes(out);
  const std::size_t first = text.find("out"), second = text.find("err"), third = text.find("given");
  EXPECT_NE(first, std::string::npos) << text;
  EXPECT_NE(second, std::string::npos) << text;
  ASSERT_NE(third, std::string::npos) << text;
  EXPECT_LT(second, third) << text;
  EXPECT_EQ(text.find("from-the-parent"), std::string::npos) << text;
  EXPECT_EQ(text.find("old content"), std::string::npos);
}

TEST(PlatformProcesses, ReportsEachFailureStep) {
  TempDir dir;
  HiddenRunResult no_file = PlatformProcesses().RunHiddenToFile(
      {TestPrograms().prints_both}, (dir.path() / "no" / "net.txt").wstring(), GivenEnvironment(),
      1000);
  EXPECT_EQ(no_file.status, HiddenRunStatus::kOutputNotCreated);

  // A command that does not start leaves the next one to run.
  auto out = dir.path() / "net.txt";
  HiddenRunResult missing = PlatformProcesses().RunHiddenToFile(
      {L"kivo-no-such-command-here.exe /x", TestPrograms().prints_given}, out.wstring(),
      GivenEnvironment(), 1000);
  EXPECT_EQ(missing.status, HiddenRunStatus::kNotStarted);
  EXPECT_EQ(missing.error, kErrorFileNotFound);
  // Wine can show the child's last write a moment after the wait for its exit returned.
  std::string written = ReadFileBytes(out);
  for (int i = 0; i < 40 && written.find("given") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    written = ReadFileBytes(out);
  }
  EXPECT_NE(written.find("given"), std::string::npos) << written;

  // One still running at the time-out is the last one started.
  auto slow_out = dir.path() / "slow.txt";
  HiddenRunResult slow =
      PlatformProcesses().RunHiddenToFile({TestPrograms().sleeps, TestPrograms().prints_given},
                                          slow_out.wstring(), GivenEnvironment(), 50);
  EXPECT_EQ(slow.status, HiddenRunStatus::kTimedOut);
  EXPECT_EQ(ReadFileBytes(slow_out).find("given"), std::string::npos);
}

#ifdef _WIN32
// The program started gets the output file's handle and no other: a file this process holds open
// through an inheritable handle is out of the child's reach.
TEST(PlatformProcesses, TheChildInheritsTheOutputHandleAlone) {
  TempDir dir;
  const auto planted = dir.path() / "planted.txt";
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE held = CreateFileW(planted.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  // This process's environment, so the child finds its runtime libraries.
  std::vector<std::wstring> environment;
  wchar_t* strings = GetEnvironmentStringsW();
  for (wchar_t* at = strings; *at != 0; at += wcslen(at) + 1) environment.emplace_back(at);
  FreeEnvironmentStringsW(strings);
  const auto out = dir.path() / "net.txt";
  const HiddenRunResult run = PlatformProcesses().RunHiddenToFile(
      {L"\"" + std::wstring(self) + L"\" --child write_through_handle " +
       std::to_wstring(reinterpret_cast<std::uintptr_t>(held))},
      out.wstring(), environment, 30000);
  CloseHandle(held);
  EXPECT_EQ(run.status, HiddenRunStatus::kFinished) << "error " << run.error;
  // Wine can show the child's last write a moment after the wait for its exit returned.
  std::string written = ReadFileBytes(out);
  for (int i = 0; i < 40 && written.find("tried") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    written = ReadFileBytes(out);
  }
  EXPECT_NE(written.find("tried"), std::string::npos) << written;
  EXPECT_EQ(ReadFileBytes(planted), "");
}

// A service of the tunnel's name found already there, made under another account with a list
// that lets everyone change it, is brought to what a new one has. Wine keeps no service lists,
// so the list is read back on Windows only.
TEST(PlatformServiceManager, AReconfiguredServiceRunsAsTheSystemWithTheNewServiceList) {
  ServiceManager& scm = PlatformServiceManager();
  SystemError error = 0;
  const ScHandle manager = scm.OpenManager(ManagerAccess::kAll, &error);
  ASSERT_NE(manager, 0u) << error;
  const std::wstring name = L"KivoCheckReconfigured";
  SC_HANDLE made =
      CreateServiceW(reinterpret_cast<SC_HANDLE>(manager), name.c_str(), name.c_str(),
                     SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                     SERVICE_ERROR_NORMAL, L"C:\\elsewhere\\service.exe", nullptr, nullptr, nullptr,
                     L"NT AUTHORITY\\LocalService", nullptr);
  ASSERT_NE(made, nullptr) << GetLastError();
  // Deleted also when a check below stops the test.
  std::unique_ptr<SC_HANDLE__, void (*)(SC_HANDLE)> made_guard(made, [](SC_HANDLE service) {
    DeleteService(service);
    CloseServiceHandle(service);
  });
  PSECURITY_DESCRIPTOR open_to_all = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"D:(A;;GA;;;WD)", SDDL_REVISION_1, &open_to_all, nullptr));
  EXPECT_TRUE(SetServiceObjectSecurity(made, DACL_SECURITY_INFORMATION, open_to_all));
  LocalFree(open_to_all);

  ServiceConfig config;
  config.displayName = L"Kivo check";
  config.commandLine = L"\"C:\\Program Files\\Kivo\\kivo.exe\" /tunnelservice";
  EXPECT_TRUE(scm.Reconfigure(reinterpret_cast<ScHandle>(made), config, &error)) << error;

  std::vector<unsigned char> buffer(8192);
  auto* found = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
  DWORD needed = 0;
  ASSERT_TRUE(QueryServiceConfigW(made, found, static_cast<DWORD>(buffer.size()), &needed));
  EXPECT_STREQ(found->lpServiceStartName, L"LocalSystem");
  EXPECT_EQ(std::wstring(found->lpBinaryPathName), config.commandLine);
  if (!win32::RunningUnderWine()) {
    DWORD size = 0;
    std::vector<unsigned char> descriptor(4096);
    ASSERT_TRUE(QueryServiceObjectSecurity(
        made, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, descriptor.data(),
        static_cast<DWORD>(descriptor.size()), &size));
    LPWSTR text = nullptr;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(
        descriptor.data(), SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
        &text, nullptr));
    EXPECT_STREQ(text,
                 L"O:BAD:(A;;CCLCSWRPWPDTLOCRRC;;;SY)(A;;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;BA)"
                 L"(A;;CCLCSWLOCRRC;;;IU)(A;;CCLCSWLOCRRC;;;SU)");
    LocalFree(text);
  }
  made_guard.reset();
  scm.Close(manager);
}

// Writes through the handle value it is given, as a child that inherited it could.
KIVO_TEST_CHILD(write_through_handle) {
  if (argc != 1) return 2;
  HANDLE handle = reinterpret_cast<HANDLE>(std::stoull(argv[0]));
  DWORD written = 0;
  WriteFile(handle, "reached", 7, &written, nullptr);
  std::printf("tried\n");
  std::fflush(stdout);
  return 0;
}
#endif

}  // namespace
}  // namespace kivo::os
