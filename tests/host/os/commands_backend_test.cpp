// The hidden-command backend's environments (inherited, or exactly the one given) and its
// current folder.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "host/os/commands.h"
#include "host/os/env.h"
#include "tests/support/test_child.h"

namespace kivo::os {
namespace {

constexpr wchar_t kParentOnly[] = L"KIVO_PARENT_ONLY";

std::optional<std::wstring> Variable(const wchar_t* name) {
  wchar_t value[1024];
  SetLastError(ERROR_SUCCESS);
  const DWORD n = GetEnvironmentVariableW(name, value, 1024);
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  return std::wstring(value, n < 1024 ? n : 0);
}

// Exits 0 when its environment is the system tool's one (with the test's PATH) and nothing of
// the parent's, and it runs in the system folder; 3 when the parent's variable came through, 4
// for another module path, 6 for another current folder.
KIVO_TEST_CHILD(tool_environment) {
  if (Variable(kParentOnly)) return 3;
  const std::wstring system = SystemFolder(PlatformEnv());
  if (Variable(L"PSModulePath") != system + L"\\WindowsPowerShell\\v1.0\\Modules") return 4;
  if (Variable(L"KIVO_GIVEN") != L"given") return 5;
  wchar_t current[MAX_PATH];
  const DWORD n = GetCurrentDirectoryW(MAX_PATH, current);
  if (n == 0 || n >= MAX_PATH || _wcsicmp(current, system.c_str()) != 0) return 6;
  return 0;
}

TEST(PlatformCommands, AGivenEnvironmentIsTheCommandsWholeEnvironment) {
  std::vector<std::wstring> environment = SystemToolEnvironment(SystemFolder(PlatformEnv()));
  // The test program finds its runtime libraries on the test's PATH.
  for (std::wstring& entry : environment) {
    if (entry.rfind(L"PATH=", 0) == 0) entry = L"PATH=" + Variable(L"PATH").value_or(L"");
  }
  environment.push_back(L"KIVO_GIVEN=given");
  const std::wstring child =
      L"\"" + PlatformEnv().ExecutablePath() + L"\" --child tool_environment";

  // The child starts in the system folder, not in the folder its caller is in.
  wchar_t before[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, before), 0u);
  const std::wstring program = PlatformEnv().ExecutablePath();
  ASSERT_TRUE(SetCurrentDirectoryW(program.substr(0, program.find_last_of(L'\\')).c_str()));
  ASSERT_TRUE(SetEnvironmentVariableW(kParentOnly, L"planted"));
  const std::int32_t given = PlatformCommands().RunHiddenWithEnvironment(child, environment, 15000);
  const std::int32_t inherited = PlatformCommands().RunHidden(child, 15000);
  SetEnvironmentVariableW(kParentOnly, nullptr);
  SetCurrentDirectoryW(before);
  EXPECT_EQ(given, 0);
  EXPECT_EQ(inherited, 3);  // the child does see a variable that reaches it
}

}  // namespace
}  // namespace kivo::os
#endif
