// Connect registers and starts nothing when someone other than the system, the Administrators
// or TrustedInstaller may change what the service or the window loads from the install folder.
// Wine keeps no access lists, so the folder's lists are given at the seam.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>

#include "host/tunnel/install_folder.h"
#include "host/tunnel/tunnel_connect.h"
#include "host/tunnel/tunnel_service_mode.h"
#include "tests/host/tunnel/tunnel_fakes.h"

namespace kivo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

#ifdef _WIN32
// The separator the code under test puts between the install folder and a subfolder on this
// platform, so expected paths compare equal to the queried ones.
#define KIVO_SEP L"\\"
#else
#define KIVO_SEP L"/"
#endif

// The fixture's executable path; the first test asserts the environment starts with exactly this
// value.
const std::wstring kFolder = L"C:\\Program Files\\Kivo";
const std::wstring kExecutable = kFolder + L"\\kivo.exe";

// The default list for every install piece has owner Administrators and reparse_point false. It
// gives full access to the system, Administrators and TrustedInstaller, and read and execute to
// Users.
os::ObjectSecurity Installed() {
  return {os::kAdministratorsSid,
          false,
          {{os::kTrustedInstallerSid, kFullAccess, true, true},
           {os::kSystemSid, kFullAccess, true, true},
           {os::kAdministratorsSid, kFullAccess, true, true},
           {os::kUsersSid, kReadExecute, true, true},
           {os::kCreatorOwnerSid, kGenericAll, false, true}}};
}

// The Users modify entry is appended, so the read and execute entry stays and only the added one
// makes the object refusable.
os::ObjectSecurity UsersMayWrite() {
  os::ObjectSecurity object = Installed();
  object.allowed.push_back({os::kUsersSid, kModify, true, true});
  return object;
}

class InstallFolderTest : public TunnelFixture {
 protected:
  // The scoped override routes every security query made by the code under test to the fake. The
  // fake answers from lists through the descriptor below, and holding the override in a member
  // keeps it in force for the whole test.
  InstallFolderTest() {
    os::Os table;
    table.security = &security;
    override_ = std::make_unique<os::ScopedOsOverride>(table);
    // The folder as an installer leaves it under Program Files; the Qt folders and data\ too.
    for (const std::wstring& name :
         {std::wstring(), std::wstring(L"\\kivo.exe"), TunnelLibraryName(), std::wstring(L"\\data"),
          std::wstring(L"\\platforms"), std::wstring(L"\\styles"), std::wstring(L"\\imageformats"),
          std::wstring(L"\\tls")}) {
      lists[Path(name)] = Installed();
    }
    // Paths absent from lists yield nullopt, which the refusal check passes over as a missing
    // piece (see the third test).
    security.descriptor = [this](const std::wstring& path) -> std::optional<os::ObjectSecurity> {
      auto it = lists.find(path);
      if (it == lists.end()) return std::nullopt;
      return it->second;
    };
  }

  static std::wstring TunnelLibraryName() {
#ifdef _WIN32
    return L"\\tunnel.dll";
#else
    return L"/libtunnel.so";
#endif
  }
  // The fixture's executable is a Windows path; the separator the platform adds is its own.
  static std::wstring Path(const std::wstring& name) {
    // The executable and library names already carry their separator and are appended as is; other
    // names lose their leading backslash and take KIVO_SEP. For example, "\\data" on a non-Windows
    // host becomes "C:\\Program Files\\Kivo/data".
    if (name.empty()) return kFolder;
    if (name == TunnelLibraryName() || name == L"\\kivo.exe") return kFolder + name;
    return kFolder + KIVO_SEP + name.substr(1);
  }

  FakeSecurity security;
  // Keyed by full path; tests change one entry to alter what a single piece looks like.
  std::map<std::wstring, os::ObjectSecurity> lists;

 private:
  std::unique_ptr<os::ScopedOsOverride> override_;
};

// With the folder given the usual Program Files list, nothing is refused and the service starts
// once. Each path in lists must also appear among the queried paths, so every piece set up here is
// checked.
TEST_F(InstallFolderTest, ProgramFilesUsualListIsAllowed) {
  ASSERT_EQ(env.executable_path, kExecutable);
  lists[kFolder] = ProgramFilesObject();
  EXPECT_EQ(InstallFolderRefusal(kExecutable), "");
  EXPECT_EQ(ConnectTunnel("[Interface]\n"), "");
  EXPECT_EQ(scm.Count("Start"), 1);
  for (const auto& [path, list] : lists) {
    EXPECT_NE(std::find(security.queried.begin(), security.queried.end(), path),
              security.queried.end())
        << os::WideToUtf8(path);
  }
}

// One piece at a time is made writable by Users and then restored, so each iteration's refusal
// comes from that piece alone. Qt6Core.dll and libstdc++-6.dll are absent at first, and are
// refused as well once given a writable list.
TEST_F(InstallFolderTest, AnythingUsersMayWriteRefusesTheService) {
  for (const std::wstring& name :
       {std::wstring(), TunnelLibraryName(), std::wstring(L"\\Qt6Core.dll"),
        std::wstring(L"\\libstdc++-6.dll"), std::wstring(L"\\data"), std::wstring(L"\\platforms"),
        std::wstring(L"\\imageformats")}) {
    const std::wstring path = Path(name);
    SCOPED_TRACE(os::WideToUtf8(path));
    const os::ObjectSecurity kept = lists[path];
    lists[path] = UsersMayWrite();
    // Recorded calls, the log and the configuration file are cleared so the checks below see only
    // this iteration.
    scm.calls.clear();
    fs::remove(DataDir() / "diag.log");
    fs::remove(DataDir() / "kivo.conf");

    // The refusal comes before the configuration is written and before any service manager call,
    // and the single log line names the path and the Users SID.
    EXPECT_EQ(ConnectTunnel("[Interface]\nPrivateKey = k\n"), "install_folder_writable");
    EXPECT_THAT(scm.calls, IsEmpty());
    EXPECT_FALSE(fs::exists(DataDir() / "kivo.conf"));
    EXPECT_THAT(LogLines(), ElementsAre("[mgr] connect: install folder refused: " +
                                        os::WideToUtf8(path) + " writable by S-1-5-32-545"));
    lists[path] = kept;
  }
}

// A foreign owner is reported as able to write, naming the owner's SID.
TEST_F(InstallFolderTest, ForeignOwnerRefusesAndMissingPiecesArePassedOver) {
  lists[Path(L"\\styles")] = SquattersObject();
  EXPECT_EQ(InstallFolderRefusal(kExecutable),
            os::WideToUtf8(Path(L"\\styles")) + " writable by " + os::WideToUtf8(kStandardUserSid));
  lists.erase(Path(L"\\styles"));
  // Nothing there (the fixture's path exists nowhere) is passed over; a list that cannot be
  // read is not.
  EXPECT_EQ(InstallFolderRefusal(kExecutable), "");
  // A list that cannot be read refuses, with the error code in the message, unlike a missing one.
  security.unreadable.push_back(TunnelLibraryPath(kExecutable));
  EXPECT_EQ(InstallFolderRefusal(kExecutable),
            os::WideToUtf8(TunnelLibraryPath(kExecutable)) + " unreadable (error 5)");
}

// The installed release, started by an administrator through a junction a standard user made
// to Program Files: the running image resolves to the installed executable.
class InstalledTest : public InstallFolderTest {
 protected:
  // Started through a junction path, while the resolved final path names the installed executable
  // in other letter case, which still counts as a match since connect succeeds. The drive root and
  // Program Files get lists so the whole chain down to the folder can be checked.
  InstalledTest() {
    env.installed_executable = kExecutable;
    env.executable_path = L"C:\\Users\\user\\j\\Kivo\\kivo.exe";
    env.final_path = L"C:\\PROGRAM FILES\\Kivo\\KIVO.EXE";
    lists[kRoot] = DriveRootObject();
    lists[kProgramFiles] = ProgramFilesObject();
  }

  static inline const std::wstring kRoot = L"C:\\";
  static inline const std::wstring kProgramFiles = L"C:\\Program Files";
};

// The service manager starts the path it was given later, when the junction may lead
// elsewhere: the command line names the installed executable, never the path it was started by.
TEST_F(InstalledTest, TheServiceRunsTheInstalledExecutableWhateverPathStartedIt) {
  ASSERT_EQ(ConnectTunnel("[Interface]\n"), "");
  // The rfind at position 0 checks that the command line begins with the quoted installed path
  // followed by /tunnelservice.
  EXPECT_EQ(scm.config.commandLine.rfind(L"\"" + kExecutable + L"\" /tunnelservice \"", 0), 0u)
      << os::WideToUtf8(scm.config.commandLine);
  for (const std::wstring& folder : {kRoot, kProgramFiles, kFolder}) {
    EXPECT_NE(std::find(security.queried.begin(), security.queried.end(), folder),
              security.queried.end())
        << os::WideToUtf8(folder);
  }
}

// change edits the list of folder in place, and refusal is the expected text after "install folder
// refused: ".
struct WayCase {
  const char* name;
  std::wstring folder;
  std::function<void(os::ObjectSecurity&)> change;
  std::string refusal;
};

void PrintTo(const WayCase& c, std::ostream* out) { *out << c.name; }

class WayTest : public InstalledTest, public ::testing::WithParamInterface<WayCase> {};

TEST_P(WayTest, IsRefusedBeforeAnythingIsWrittenOrRegistered) {
  // The fixture is rebuilt for each test, so the change made here never reaches another case.
  GetParam().change(lists[GetParam().folder]);
  EXPECT_EQ(ConnectTunnel("[Interface]\nPrivateKey = k\n"), "install_folder_writable");
  EXPECT_THAT(scm.calls, IsEmpty());
  EXPECT_FALSE(fs::exists(DataDir() / "kivo.conf"));
  EXPECT_THAT(LogLines(),
              ElementsAre("[mgr] connect: install folder refused: " + GetParam().refusal));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WayTest,
    ::testing::Values(WayCase{"ProgramFilesIsAJunction", L"C:\\Program Files",
                              [](os::ObjectSecurity& o) { o.reparse_point = true; },
                              "C:\\Program Files is a reparse point"},
                      WayCase{"TheDriveIsALink", L"C:\\",
                              [](os::ObjectSecurity& o) { o.reparse_point = true; },
                              "C:\\ is a reparse point"},
                      WayCase{"TheInstallFolderIsAMountPoint", kFolder,
                              [](os::ObjectSecurity& o) { o.reparse_point = true; },
                              "C:\\Program Files\\Kivo is a reparse point"},
                      WayCase{"UsersMayRenameWhatProgramFilesHolds", L"C:\\Program Files",
                              [](os::ObjectSecurity& o) {
                                // This and the next two cases each add a single right for Users,
                                // one named by the case; any one of them is enough to refuse.
                                o.allowed.push_back({os::kUsersSid, 0x40, true, false});
                              },
                              "C:\\Program Files writable by S-1-5-32-545"},
                      WayCase{"UsersMayAddToProgramFiles", L"C:\\Program Files",
                              [](os::ObjectSecurity& o) {
                                o.allowed.push_back({os::kUsersSid, 0x2, true, false});
                              },
                              "C:\\Program Files writable by S-1-5-32-545"},
                      WayCase{"UsersMayRenameProgramFiles", L"C:\\Program Files",
                              [](os::ObjectSecurity& o) {
                                o.allowed.push_back({os::kUsersSid, 0x10000, true, false});
                              },
                              "C:\\Program Files writable by S-1-5-32-545"},
                      WayCase{"ProgramFilesOwnedByAUser", L"C:\\Program Files",
                              [](os::ObjectSecurity& o) { o.owner = kStandardUserSid; },
                              "C:\\Program Files writable by " + os::WideToUtf8(kStandardUserSid)},
                      WayCase{"AuthenticatedUsersMayRenameWhatTheDriveHolds", L"C:\\",
                              [](os::ObjectSecurity& o) {
                                // Authenticated Users counts as a writer just as Users does, here
                                // at the drive root.
                                o.allowed.push_back({kAuthenticatedUsersSid, 0x40, true, false});
                              },
                              "C:\\ writable by S-1-5-11"},
                      WayCase{"TheInstallFolderWritableByUsers", kFolder,
                              [](os::ObjectSecurity& o) {
                                // The same write access as UsersMayWrite, applied to the install
                                // folder itself.
                                o.allowed.push_back({os::kUsersSid, kModify, true, true});
                              },
                              "C:\\Program Files\\Kivo writable by S-1-5-32-545"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kivo::testing
