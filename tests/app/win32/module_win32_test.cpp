// The module's Windows sources without Qt: the user-bound protection round trip, the version
// block of kivo.exe (KIVO_CHECK_EXE, set by tests/windows/module_sources.sh), and the user's own
// files.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/core/auth/dpapi_win32.h"
#include "app/core/base/app_version_win32.h"
#include "app/core/state/no_follow_files_win32.h"
#include "kivo_version.h"

namespace kivo {
namespace {

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// A name of this process's own in the temporary folder.
std::wstring TempName(const std::wstring& prefix) {
  wchar_t temp[MAX_PATH + 1];
  if (GetTempPathW(MAX_PATH + 1, temp) == 0) return {};
  return std::wstring(temp) + prefix + std::to_wstring(GetCurrentProcessId());
}

TEST(ModuleWin32, ProtectionRoundTripsAndRefusesOtherBlobs) {
  const std::string token("session \0 token \xD0\x96", 18);
  const auto sealed = sealForUser(token);
  ASSERT_TRUE(sealed.has_value());
  EXPECT_EQ(sealed->find("session"), std::string::npos);
  EXPECT_EQ(unsealForUser(*sealed), token);
  EXPECT_EQ(unsealForUser(*sealForUser("")), "");

  std::string damaged = *sealed;
  damaged[damaged.size() - 1] ^= 0x5A;  // inside the blob's signature
  EXPECT_EQ(unsealForUser(damaged), std::nullopt);
  EXPECT_EQ(unsealForUser("not a sealed blob"), std::nullopt);
  EXPECT_EQ(unsealForUser(""), std::nullopt);
}

// A Wine* suite: the Windows check leaves it to tests/windows/module_sources.sh, which names the
// built kivo.exe.
TEST(WineModule, TheVersionBlockReadsBackFromTheExecutable) {
  const char* exe = std::getenv("KIVO_CHECK_EXE");
  ASSERT_TRUE(exe != nullptr && *exe != '\0') << "KIVO_CHECK_EXE must name kivo.exe";
  const auto info = readVersionBlock(Widen(exe));
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->productVersion, KIVO_VERSION_TEXT);
  EXPECT_EQ(info->companyName, "com.kivo");
  EXPECT_EQ(info->productName, "kivo");
}

TEST(ModuleWin32, AFileWithoutAVersionBlockReadsAsNone) {
  EXPECT_EQ(readVersionBlock(L"C:\\no\\such\\kivo.exe"), std::nullopt);
  // The test executable itself carries no version block.
  EXPECT_EQ(readAppVersion(), std::nullopt);
}

// An elevated process's environment may carry whatever the user set: the folder comes from the
// shell's known folders.
TEST(ModuleWin32, TheRoamingFolderIsTheKnownFolderWhateverTheEnvironmentSays) {
  const auto roaming = win32::knownRoamingFolder();
  const auto profile = win32::knownProfileFolder();
  ASSERT_TRUE(roaming.has_value());
  ASSERT_TRUE(profile.has_value());
  EXPECT_EQ(roaming->rfind(*profile + L"\\", 0), 0u);
  ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", L"C:\\planted"));
  EXPECT_EQ(win32::knownRoamingFolder(), roaming);
  SetEnvironmentVariableW(L"APPDATA", roaming->c_str());
}

// Where the roaming folder may be, whatever the user's hive names: in the profile, or on another
// machine's share (folder redirection); anything else is the profile's own AppData\Roaming.
TEST(ModuleWin32, TheRoamingFolderIsTakenOnlyInTheProfileOrOnAnotherMachinesShare) {
  const std::wstring profile = L"C:\\Users\\bob";
  const std::wstring fallback = L"C:\\Users\\bob\\AppData\\Roaming";
  const std::vector<std::wstring> thisMachine = {L"DESK-7", L"desk-7.corp.example"};
  struct Case {
    const wchar_t* roaming;
    const wchar_t* taken;  // null: refused
  };
  const Case cases[] = {
      {L"C:\\Users\\bob\\AppData\\Roaming", L"C:\\Users\\bob\\AppData\\Roaming"},
      {L"C:/users/BOB/Elsewhere/Roaming/", L"C:\\users\\BOB\\Elsewhere\\Roaming\\"},
      {L"\\\\files\\home$\\bob\\Roaming", L"\\\\files\\home$\\bob\\Roaming"},
      {L"C:\\Windows\\System32", nullptr},
      {L"C:\\Users\\bob\\..\\..\\Windows\\System32", nullptr},
      {L"C:\\Users\\bobby\\AppData\\Roaming", nullptr},
      {L"D:\\Roaming", nullptr},
      {L"AppData\\Roaming", nullptr},
      {L"", nullptr},
      {L"\\\\?\\C:\\Windows\\System32", nullptr},
      {L"\\\\.\\C:\\Windows", nullptr},
      {L"\\\\localhost\\share\\Roaming", nullptr},
      {L"\\\\127.0.0.1\\share\\Roaming", nullptr},
      {L"\\\\desk-7\\share\\Roaming", nullptr},
      {L"\\\\DESK-7.corp.example\\share\\Roaming", nullptr},
      {L"\\\\files\\C$\\Windows\\System32", nullptr},
      {L"\\\\files\\ADMIN$\\System32", nullptr},
      {L"\\\\files", nullptr},
  };
  for (const Case& c : cases) {
    bool refused = false;
    const std::wstring taken =
        win32::roamingFolderWithin(c.roaming, profile, thisMachine, &refused);
    EXPECT_EQ(taken, c.taken != nullptr ? c.taken : fallback.c_str()) << std::wstring(c.roaming);
    EXPECT_EQ(refused, c.taken == nullptr) << std::wstring(c.roaming);
  }
}

// The user's hive names the system folder as the roaming folder: the module keeps to the
// profile's own one and says which it refused.
TEST(ModuleWin32, ARoamingFolderTheUserPointedAtTheSystemFolderIsRefused) {
  const wchar_t* key =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  HKEY folders = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &folders),
            ERROR_SUCCESS);
  std::vector<BYTE> kept(4096);
  DWORD keptType = 0;
  DWORD keptSize = static_cast<DWORD>(kept.size());
  const bool hadValue = RegQueryValueExW(folders, L"AppData", nullptr, &keptType, kept.data(),
                                         &keptSize) == ERROR_SUCCESS;
  wchar_t system[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
  const std::wstring planted(system);
  ASSERT_EQ(RegSetValueExW(folders, L"AppData", 0, REG_EXPAND_SZ,
                           reinterpret_cast<const BYTE*>(planted.c_str()),
                           static_cast<DWORD>((planted.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  std::wstring refused;
  const auto roaming = win32::knownRoamingFolder(&refused);
  if (hadValue) {
    RegSetValueExW(folders, L"AppData", 0, keptType, kept.data(), keptSize);
  } else {
    RegDeleteValueW(folders, L"AppData");
  }
  RegCloseKey(folders);
  const auto profile = win32::knownProfileFolder();
  ASSERT_TRUE(profile.has_value());
  EXPECT_EQ(roaming, *profile + L"\\AppData\\Roaming");
  EXPECT_EQ(refused, planted);
}

TEST(ModuleWin32, UserFilesAreReplacedReadAndDeletedByTheirOwnName) {
  const std::wstring folder = TempName(L"kivo-user-files-");
  ASSERT_FALSE(folder.empty());
  const std::wstring file = folder + L"\\preferences.json";
  ASSERT_TRUE(win32::makeFolder(folder));
  EXPECT_EQ(win32::openEntry(file).kind, win32::EntryKind::absent);
  EXPECT_EQ(win32::openEntry(folder + L"\\no\\such").kind, win32::EntryKind::absent);
  {
    win32::HeldEntry held = win32::openEntry(folder);
    EXPECT_EQ(held.kind, win32::EntryKind::plain);
    EXPECT_TRUE(held.hold != nullptr);
    // Held without delete sharing: the folder keeps its name meanwhile.
    EXPECT_FALSE(MoveFileW(folder.c_str(), (folder + L"-moved").c_str()));
  }
  ASSERT_TRUE(win32::replaceFile(file, "first"));
  ASSERT_TRUE(win32::replaceFile(file, std::string("second\0", 7)));
  EXPECT_EQ(win32::readFile(file), std::string("second\0", 7));
  EXPECT_EQ(win32::readFile(folder), std::nullopt);
  EXPECT_EQ(win32::openEntry(file).kind, win32::EntryKind::plain);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*.tmp").c_str(), &found);
  EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "a temporary file was left";
  if (search != INVALID_HANDLE_VALUE) FindClose(search);

  ASSERT_TRUE(win32::renameFile(file, file + L".damaged"));
  EXPECT_EQ(win32::readFile(file + L".damaged"), std::string("second\0", 7));
  EXPECT_TRUE(win32::removeFile(file + L".damaged"));
  EXPECT_TRUE(win32::removeFile(file));  // nothing there
  EXPECT_EQ(win32::openEntry(file + L".damaged").kind, win32::EntryKind::absent);
  EXPECT_FALSE(win32::removeFile(folder)) << "a folder in the file's place is not the file";
  EXPECT_TRUE(RemoveDirectoryW(folder.c_str()));
}

// A Wine* suite: tests/windows/module_sources.sh plants Unix links in the prefix (a folder link
// at KIVO_PLANTED_LINK, a file link at KIVO_PLANTED_FILE_LINK to KIVO_PLANTED_FILE). Wine 8
// shows the folder link as a reparse point by its name only, and the file link as a plain file.
TEST(WineModule, APlantedLinkReadsAsALinkAndIsNeverWrittenThrough) {
  const char* folderLink = std::getenv("KIVO_PLANTED_LINK");
  const char* fileLink = std::getenv("KIVO_PLANTED_FILE_LINK");
  const char* target = std::getenv("KIVO_PLANTED_FILE");
  ASSERT_TRUE(folderLink && fileLink && target) << "the planted links must be named";
  EXPECT_EQ(win32::openEntry(Widen(folderLink)).kind, win32::EntryKind::link);
  ASSERT_EQ(win32::readFile(Widen(target)), "victim's own");
  // The replace renames a new file over the link's name.
  ASSERT_TRUE(win32::replaceFile(Widen(fileLink), "replaced"));
  EXPECT_EQ(win32::readFile(Widen(fileLink)), "replaced");
  EXPECT_EQ(win32::readFile(Widen(target)), "victim's own");
}

// A Wine* suite: the planted folder link stands for a folder on the way that became a link after
// the way was looked at. Every operation judges the file's own folder again as it starts and
// opens the file in that folder through its handle only: nothing reaches the link's target.
TEST(WineModule, AFolderThatBecameALinkIsNeitherWrittenNorDeletedThrough) {
  const char* folderLink = std::getenv("KIVO_PLANTED_LINK");
  const char* target = std::getenv("KIVO_PLANTED_FILE");
  ASSERT_TRUE(folderLink && target) << "the planted links must be named";
  const std::wstring throughLink = Widen(folderLink) + L"\\victim.txt";
  EXPECT_FALSE(win32::replaceFile(throughLink, "replaced"));
  EXPECT_FALSE(win32::removeFile(throughLink));
  EXPECT_EQ(win32::readFile(throughLink), std::nullopt);
  EXPECT_FALSE(win32::renameFile(throughLink, throughLink + L".damaged"));
  EXPECT_EQ(win32::readFile(Widen(target)), "victim's own");
  const std::wstring targetFolder = Widen(target).substr(0, Widen(target).find_last_of(L'\\'));
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((targetFolder + L"\\*.tmp").c_str(), &found);
  EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "a temporary file was made through the link";
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
}

// A Wine* suite: Wine lets the folder above a held one move (Windows keeps it in place), which
// stands for a file's folder whose name leads elsewhere by the time the file is made. The
// temporary file is made in the folder held, relative to its handle, and refused there since
// that folder is no longer where it was judged: nothing is made where the name leads now.
TEST(WineModule, TheTemporaryFileIsMadeOnlyInTheFolderJudged) {
  const std::wstring above = TempName(L"kivo-moved-");
  ASSERT_FALSE(above.empty());
  const std::wstring file = above + L"\\kivo\\preferences.json";
  ASSERT_TRUE(win32::makeFolder(above));
  ASSERT_TRUE(win32::makeFolder(above + L"\\kivo"));
  std::optional<win32::FileFolder> folder = win32::fileFolder(file);
  ASSERT_TRUE(folder.has_value());
  ASSERT_TRUE(MoveFileW(above.c_str(), (above + L"-moved").c_str())) << GetLastError();
  ASSERT_TRUE(win32::makeFolder(above));
  ASSERT_TRUE(win32::makeFolder(above + L"\\kivo"));

  EXPECT_FALSE(win32::replaceFileIn(*folder, "written"));
  folder.reset();
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((above + L"\\kivo\\*.*").c_str(), &found);
  std::wstring made;
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (found.cFileName[0] != L'.') made += std::wstring(found.cFileName) + L" ";
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  EXPECT_EQ(made, L"") << "made where the folder's name leads now";
  std::error_code ignored;
  std::filesystem::remove_all(above, ignored);
  std::filesystem::remove_all(above + L"-moved", ignored);
}

}  // namespace
}  // namespace kivo
