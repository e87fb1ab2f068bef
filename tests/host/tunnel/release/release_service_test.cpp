// The tunnel service's executable as a release decides it: the installed one, and only when the
// running image is that one; a copy started from another folder registers nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <ostream>

#include "host/os/env.h"
#include "host/tunnel/tunnel_connect.h"
#include "tests/host/tunnel/tunnel_fakes.h"

namespace kivo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::wstring kInstalled = L"C:\\Program Files\\Kivo\\kivo.exe";

// The folders on the way and the install folder's pieces as Windows and the installer leave
// them; everything else is missing.
class ReleaseServiceTest : public TunnelFixture {
 protected:
  ReleaseServiceTest() {
    os::Os table;
    table.security = &security;
    override_ = std::make_unique<os::ScopedOsOverride>(table);
    security.descriptor = [](const std::wstring& path) -> std::optional<os::ObjectSecurity> {
      if (path == L"C:\\") return DriveRootObject();
      if (path == L"C:\\Program Files") return ProgramFilesObject();
      if (path.rfind(L"C:\\Program Files\\Kivo", 0) == 0) {
        return os::ObjectSecurity{os::kAdministratorsSid,
                                  false,
                                  {{os::kSystemSid, kFullAccess, true, true},
                                   {os::kAdministratorsSid, kFullAccess, true, true},
                                   {os::kUsersSid, kReadExecute, true, true}}};
      }
      return std::nullopt;
    };
    env.installed_executable = kInstalled;
  }

  FakeSecurity security;

 private:
  std::unique_ptr<os::ScopedOsOverride> override_;
};

TEST_F(ReleaseServiceTest, TheInstalledImageIsRegisteredByItsInstalledPath) {
  env.executable_path = L"C:\\Users\\user\\j\\Kivo\\kivo.exe";
  env.final_path = kInstalled;
  ASSERT_EQ(ConnectTunnel("[Interface]\n"), "");
  EXPECT_EQ(scm.config.commandLine.rfind(L"\"" + kInstalled + L"\" /tunnelservice \"", 0), 0u)
      << os::WideToUtf8(scm.config.commandLine);
}

struct ElsewhereCase {
  const char* name;
  std::wstring started;
  std::optional<std::wstring> final_path;
  std::optional<std::wstring> installed;
  std::string refusal;
};

void PrintTo(const ElsewhereCase& c, std::ostream* out) { *out << c.name; }

class ElsewhereTest : public ReleaseServiceTest,
                      public ::testing::WithParamInterface<ElsewhereCase> {};

TEST_P(ElsewhereTest, RegistersNothing) {
  env.executable_path = GetParam().started;
  env.final_path = GetParam().final_path;
  env.installed_executable = GetParam().installed;
  EXPECT_EQ(ConnectTunnel("[Interface]\nPrivateKey = k\n"), "install_folder_writable");
  EXPECT_THAT(scm.calls, IsEmpty());
  EXPECT_FALSE(fs::exists(DataDir() / "kivo.conf"));
  EXPECT_THAT(LogLines(),
              ElementsAre("[mgr] connect: install folder refused: " + GetParam().refusal));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ElsewhereTest,
    ::testing::Values(
        // A copy of the installation: every piece of it private to the administrators, and still
        // not the installed one.
        ElsewhereCase{"ACopyInAnotherFolder", L"C:\\Users\\user\\Downloads\\Kivo\\kivo.exe",
                      std::nullopt, kInstalled,
                      "running image C:\\Users\\user\\Downloads\\Kivo\\kivo.exe is not the "
                      "installed C:\\Program Files\\Kivo\\kivo.exe"},
        // Started by the installed path while a link on the way led elsewhere.
        ElsewhereCase{"AnInstalledPathThatLeadsElsewhere", kInstalled,
                      std::wstring(L"D:\\planted\\kivo.exe"), kInstalled,
                      "running image D:\\planted\\kivo.exe is not the installed "
                      "C:\\Program Files\\Kivo\\kivo.exe"},
        ElsewhereCase{"AnImageThatCannotBeResolved", kInstalled, std::wstring(), kInstalled,
                      "running image unknown is not the installed "
                      "C:\\Program Files\\Kivo\\kivo.exe"},
        ElsewhereCase{"NoInstallationKnown", kInstalled, std::nullopt, std::nullopt,
                      "no installed executable known"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kivo::testing
