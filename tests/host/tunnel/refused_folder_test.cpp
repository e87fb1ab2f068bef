// A data folder that could not be made private (a planted link that cannot be removed, a folder
// of another owner) is never written to: no log line, no diagnostics file, no configuration, and
// connect fails with its host error before touching the service manager.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/diag/data_directory.h"
#include "host/diag/diag_log.h"
#include "host/diag/diag_modes.h"
#include "host/tunnel/tunnel_connect.h"
#include "tests/host/tunnel/tunnel_fakes.h"

namespace kivo::testing {
namespace {

// The real files, but the folder is refused the way the platform refuses one it cannot secure.
class RefusingFiles : public PlatformFilesExcept {
 public:
  int ensured = 0;
  os::SystemError EnsurePrivateDirectory(const std::wstring&) override {
    ++ensured;
    return 1920;  // ERROR_CANT_ACCESS_FILE: the link in its place could not be removed
  }
};

class RefusedFolderTest : public TunnelFixture {
 protected:
  RefusingFiles files;
};

TEST_F(RefusedFolderTest, NothingIsWrittenThereAndConnectFails) {
  os::Os table;
  table.files = &files;
  os::ScopedOsOverride refusing(table);
  fs::remove_all(DataDir());
  ASSERT_EQ(os::PlatformFiles().EnsurePrivateDirectory(DataDir().wstring()), os::kErrorSuccess);

  os::SystemError error = 0;
  EXPECT_EQ(WritableDataFilePath(L"diag.log", &error), std::nullopt);
  EXPECT_EQ(error, 1920u);
  WriteDiagLog("[mgr] must not appear");
  EXPECT_TRUE(RunDumpLogMode(L"/dumplog").taken);
  EXPECT_TRUE(RunDiagNetMode(L"/diagnet").taken);
  EXPECT_EQ(ConnectTunnel("[Interface]\nPrivateKey = secret\n"), "conf_write_failed");

  EXPECT_TRUE(fs::is_empty(DataDir()));
  EXPECT_THAT(scm.calls, ::testing::IsEmpty());
  EXPECT_GE(files.ensured, 4);
}

}  // namespace
}  // namespace kivo::testing
