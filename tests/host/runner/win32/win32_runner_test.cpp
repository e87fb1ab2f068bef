#include <gtest/gtest.h>

#include "tests/host/os/fakes.h"

#include "host/os/os.h"
#include "host/runner/win32/entry_helpers.h"
#include "host/runner/win32/win32_platform.h"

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

TEST(Win32Runner, EntryArgumentsLeaveOutTheProgram) {
  std::vector<std::string> arguments = CollectEntryArguments();
  for (const auto& argument : arguments) {
    EXPECT_EQ(argument.find("host_runner_win32_tests"), std::string::npos) << argument;
  }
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
