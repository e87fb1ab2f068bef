#include <windows.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/host/os/fakes.h"

#include "host/os/os.h"
#include "host/os/text.h"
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

// In a process of its own: the guard, once taken, is held until the process ends.
KIVO_TEST_CHILD(two_guards) {
  Win32EntryPlatform first, second;
  if (first.AcquireSingleInstance() != InstanceGuard::kFirst) return 1;
  if (second.AcquireSingleInstance() != InstanceGuard::kSecondInstance) return 2;
  // No window of the class exists: nothing to bring back, and nothing breaks.
  second.ActivateFirstInstance();
  return 0;
}

TEST(Win32Runner, SecondGuardSeesTheFirst) { EXPECT_EQ(RunSelf(L"--child two_guards"), 0); }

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

// Started through a junction a standard user may re-point: the module loads from where the
// running image lies.
TEST(Win32Runner, TheModuleFolderFollowsTheRunningImageNotItsStartPath) {
  testing::FakeEnv env;
  env.executable_path = L"C:\\Users\\user\\j\\Kivo\\kivo.exe";
  env.final_path = L"C:\\Program Files\\Kivo\\kivo.exe";
  os::Os fakes;
  fakes.env = &env;
  os::ScopedOsOverride scoped(fakes);
  EXPECT_EQ(Win32EntryPlatform().DataFolder(), "C:\\Program Files\\Kivo\\data");
  // An image that cannot be resolved loads no module.
  env.final_path = L"";
  EXPECT_EQ(Win32EntryPlatform().DataFolder(), "");
}

// Started through a folder link by tests/windows/runner_image_path.sh, which re-points the link
// once this process holds its image: the module's folder, and the path the service check takes,
// stay the folder the image was started from. Arguments: the file made once the image is held,
// the file waited for, the file the two paths are written to.
KIVO_TEST_CHILD(image_path_after_repoint) {
  os::HoldRunningImage();  // as wWinMain's first step
  if (argc != 3) return 2;
  const std::wstring held = os::Utf8ToWide(argv[0]), go = os::Utf8ToWide(argv[1]);
  HANDLE marker = CreateFileW(held.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (marker == INVALID_HANDLE_VALUE) return 3;
  CloseHandle(marker);
  for (int i = 0; i < 600 && GetFileAttributesW(go.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) {
    Sleep(100);
  }
  std::FILE* out = std::fopen(argv[2], "w");
  if (out == nullptr) return 4;
  std::fprintf(out, "data=%s\nimage=%s\n", Win32EntryPlatform().DataFolder().c_str(),
               WideToUtf8(os::CurrentEnv().ExecutableFinalPath().c_str()).c_str());
  std::fclose(out);
  return 0;
}

// This user's SID in text form.
std::wstring UserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  BYTE buffer[256];
  DWORD size = 0;
  std::wstring text;
  if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size)) {
    LPWSTR sid = nullptr;
    if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) {
      text = sid;
      LocalFree(sid);
    }
  }
  CloseHandle(token);
  return text;
}

enum class Holder { kMutexOpenToAll, kMutexDenyingAll, kEvent };

// Takes `name` the way a process of a standard user can: an object owned by this user.
HANDLE HoldAsUser(const std::wstring& name, Holder holder) {
  const std::wstring sddl =
      L"O:" + UserSid() + (holder == Holder::kMutexDenyingAll ? L"D:P" : L"D:(A;;GA;;;WD)");
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return nullptr;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  HANDLE held = holder == Holder::kEvent ? CreateEventW(&attributes, TRUE, FALSE, name.c_str())
                                         : CreateMutexW(&attributes, TRUE, name.c_str());
  LocalFree(descriptor);
  return held;
}

constexpr char kRefusal[] = " is held by another owner; starting without the guard";

TEST(Win32Runner, ANameHeldByAnotherOwnerIsRefusedWithALogLine) {
  testing::TempDir root;
  testing::FakeEnv env;
  env.vars[L"ProgramData"] = root.wpath();
  os::Os fakes;
  fakes.env = &env;
  os::ScopedOsOverride scoped(fakes);
  const std::wstring prefix = L"Local\\KivoGuardCheck-" + std::to_wstring(GetCurrentProcessId());

  EXPECT_EQ(AcquireInstanceMutex(prefix + L"-free"), InstanceGuard::kFirst);
  EXPECT_EQ(AcquireInstanceMutex(prefix + L"-free"), InstanceGuard::kSecondInstance);
  EXPECT_FALSE(std::filesystem::exists(root.path() / "Kivo" / "diag.log"));

  const std::pair<const wchar_t*, Holder> held[] = {
      {L"-open", Holder::kMutexOpenToAll},
      {L"-denying", Holder::kMutexDenyingAll},
      {L"-event", Holder::kEvent},
  };
  for (const auto& [suffix, holder] : held) {
    const std::wstring name = prefix + suffix;
    HANDLE squatter = HoldAsUser(name, holder);
    ASSERT_NE(squatter, nullptr) << GetLastError();
    EXPECT_EQ(AcquireInstanceMutex(name), InstanceGuard::kUnguarded) << os::WideToUtf8(name);
    EXPECT_NE(testing::ReadFileBytes(root.path() / "Kivo" / "diag.log")
                  .find("[mgr] single instance: " + os::WideToUtf8(name) + kRefusal),
              std::string::npos)
        << os::WideToUtf8(name);
    CloseHandle(squatter);
  }
}

// A standard user's process took the guard's own name first; then this process asks for the
// guard. Exits with the guard it got.
KIVO_TEST_CHILD(guard_after_squatter) {
  if (argc != 1) return 100;
  SetEnvironmentVariableW(L"ProgramData", os::Utf8ToWide(argv[0]).c_str());
  HANDLE squatter = HoldAsUser(kSingleInstanceMutexName, Holder::kMutexOpenToAll);
  if (squatter == nullptr) return 101;
  return static_cast<int>(Win32EntryPlatform().AcquireSingleInstance());
}

TEST(Win32Runner, TheGuardIsNotLostToAStandardUsersMutex) {
  testing::TempDir root;
  const int guard = RunSelf(L"--child guard_after_squatter \"" + root.wpath() + L"\"");
  const std::string log = testing::ReadFileBytes(root.path() / "Kivo" / "diag.log");
  if (AdministratorsNamespace().empty()) {
    // Wine: no private namespaces, so the name stays in the session's namespace; the squatter's
    // mutex is refused and Kivo starts.
    EXPECT_EQ(guard, static_cast<int>(InstanceGuard::kUnguarded));
    EXPECT_NE(
        log.find("[mgr] single instance: Local\\KivoSingleInstanceMutex" + std::string(kRefusal)),
        std::string::npos)
        << log;
  } else {
    // The guard lives in the Administrators' namespace, out of the squatter's reach.
    EXPECT_EQ(guard, static_cast<int>(InstanceGuard::kFirst));
    EXPECT_EQ(log, "");
  }
}

// Loads the planted marker by its bare name; with "restricted", after the host's first step.
// Exits 0 when it was loaded, 1 when not.
KIVO_TEST_CHILD(load_planted_by_name) {
  if (argc != 1) return 100;
  if (std::string(argv[0]) == "restricted" && !RestrictLibrarySearch()) return 101;
  return LoadLibraryW(L"kivo_planted_marker.dll") != nullptr ? 0 : 1;
}

TEST(Win32Runner, ALibraryLoadedByNameComesFromTheProgramOrSystemFolderOnly) {
  std::wstring self(32768, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  const std::filesystem::path marker =
      std::filesystem::path(self).parent_path() / "planted" / "kivo_planted_marker.dll";
  ASSERT_TRUE(std::filesystem::exists(marker)) << marker.string();
  // The current folder and a folder on PATH, the two places the user's side chooses.
  testing::TempDir current, onPath;
  std::filesystem::copy_file(marker, current.path() / marker.filename());
  std::filesystem::copy_file(marker, onPath.path() / marker.filename());
  wchar_t previous[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, previous);
  const std::optional<std::wstring> path = []() -> std::optional<std::wstring> {
    std::wstring value(32768, L'\0');
    const DWORD n = GetEnvironmentVariableW(L"PATH", value.data(), 32768);
    if (n == 0) return std::nullopt;
    value.resize(n);
    return value;
  }();
  const std::pair<std::filesystem::path, std::wstring> places[] = {
      {current.path(), path.value_or(L"")},
      {std::filesystem::path(previous), onPath.wpath() + L";" + path.value_or(L"")},
  };
  for (const auto& [folder, search] : places) {
    SetCurrentDirectoryW(folder.c_str());
    SetEnvironmentVariableW(L"PATH", search.c_str());
    EXPECT_EQ(RunSelf(L"--child load_planted_by_name open"), 0);  // the plant works
    EXPECT_EQ(RunSelf(L"--child load_planted_by_name restricted"), 1);
  }
  SetCurrentDirectoryW(previous);
  SetEnvironmentVariableW(L"PATH", path ? path->c_str() : nullptr);
}

}  // namespace
}  // namespace kivo
