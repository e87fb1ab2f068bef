#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/host/os/fakes.h"

#include "host/os/os.h"
#include "host/runner/win32/entry_helpers.h"
#include "host/runner/win32/win32_platform.h"
#include "tests/support/test_child.h"

namespace kivo {
namespace {

TEST(Win32Runner, WideToUtf8ConvertsAndRejectsInvalidText) {
  EXPECT_EQ(WideToUtf8(L"kivo \u00e9\u4e2d"), "kivo \xC3\xA9\xE4\xB8\xAD");
  EXPECT_EQ(WideToUtf8(L"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(WideToUtf8(L""), "");
  EXPECT_EQ(WideToUtf8(nullptr), "");
  const wchar_t lone[] = {L'a', static_cast<wchar_t>(0xD800), L'b', 0};
  EXPECT_EQ(WideToUtf8(lone), "");
}

// Runs this executable again with `arguments` after its quoted path; its exit code.
int RunSelf(const std::wstring& arguments) {
  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  std::wstring line = L"\"" + self + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return -1;
  }
  CloseHandle(process.hThread);
  DWORD code = STILL_ACTIVE;
  if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &code);
  }
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

// The second process compares what it collected with what the first one passed.
KIVO_TEST_CHILD(entry_arguments) {
  const std::vector<std::string> expected{"--child", "entry_arguments", "two words", "say \"hi\"",
                                          "\xC3\xA9\xE4\xB8\xAD"};
  const std::vector<std::string> collected = CollectEntryArguments();
  if (collected == expected) return 0;
  for (const auto& argument : collected) std::fprintf(stderr, "collected [%s]\n", argument.c_str());
  return 1;
}

TEST(Win32Runner, EntryArgumentsLeaveOutTheProgramAndKeepQuotedOnesWhole) {
  EXPECT_EQ(RunSelf(L"--child entry_arguments \"two words\" \"say \\\"hi\\\"\" \u00e9\u4e2d"), 0);
  EXPECT_EQ(RunSelf(L"--child entry_arguments two words"), 1);  // the child really compares
}

TEST(Win32Runner, SecondGuardSeesTheFirst) {
  Win32EntryPlatform first, second;
  EXPECT_EQ(first.AcquireSingleInstance(), InstanceGuard::kFirst);
  EXPECT_EQ(second.AcquireSingleInstance(), InstanceGuard::kSecondInstance);
  // No window of the class exists: nothing to bring back, and nothing breaks.
  second.ActivateFirstInstance();
}

TEST(Win32Runner, DataFolderIsBesideTheExecutable) {
  Win32EntryPlatform platform;
  std::string folder = platform.DataFolder();
  ASSERT_GE(folder.size(), 5u);
  EXPECT_EQ(folder.substr(folder.size() - 5), "\\data");
  EXPECT_EQ(folder[1], ':');
}

TEST(Win32Runner, ModuleFolderComesFromTheWholeAbsolutePathOnly) {
  const std::wstring deep = L"C:\\" + std::wstring(300, L'd') + L"\\" + std::wstring(200, L'e');
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"C:\\Program Files\\Kivo\\kivo.exe", L"C:\\Program Files\\Kivo\\data"},
      {L"d:/kivo/kivo.exe", L"d:/kivo\\data"},
      {L"\\\\server\\share\\kivo.exe", L"\\\\server\\share\\data"},
      {L"\\\\?\\C:\\Kivo\\kivo.exe", L"\\\\?\\C:\\Kivo\\data"},
      {deep + L"\\kivo.exe", deep + L"\\data"},
      {L"", L""},
      {L"kivo.exe", L""},
      {L"bin\\kivo.exe", L""},
      {L"\\kivo\\kivo.exe", L""},
      {L"C:kivo.exe", L""},
      {L"C:\\", L""},
  };
  for (const auto& [executable, folder] : cases) {
    EXPECT_EQ(ModuleFolderBeside(executable), folder) << WideToUtf8(executable.c_str());
  }
}

TEST(Win32Runner, ALongExecutablePathStillGivesItsOwnFolder) {
  testing::FakeEnv env;
  env.executable_path = L"C:\\" + std::wstring(400, L'k') + L"\\kivo.exe";
  os::Os fakes;
  fakes.env = &env;
  os::ScopedOsOverride scoped(fakes);
  EXPECT_EQ(Win32EntryPlatform().DataFolder(), "C:\\" + std::string(400, 'k') + "\\data");
  env.executable_path.clear();
  EXPECT_EQ(Win32EntryPlatform().DataFolder(), "");
}

}  // namespace
}  // namespace kivo
