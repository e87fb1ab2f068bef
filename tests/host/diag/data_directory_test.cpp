/*
 * Checks where the host keeps its data and how the diagnostic log is written, using HostFixture's
 * environment, clock and temporary root. The data folder is the ProgramData variable plus a fixed
 * subfolder, falling back to the platform default, and each log line recreates the folder when it
 * is missing.
 */
#include "host/diag/data_directory.h"

#include "host/diag/diag_log.h"
#include "host/diag/text_conversion.h"
#include "host/os/env.h"
#include "tests/host/diag/host_fixture.h"

namespace kivo {
namespace {

using DataDirectoryTest = testing::HostFixture;

TEST_F(DataDirectoryTest, IsProgramDataFollowedByKivoAndExists) {
  std::wstring expected = root.wpath() + os::kPathSeparator + L"Kivo";
  EXPECT_EQ(DataDirectory(), expected);
  EXPECT_TRUE(std::filesystem::is_directory(DataDir()));
}

// When ProgramData is missing or empty the platform default is used; elsewhere than Windows it
// follows XDG_DATA_HOME, set here inside the test root so the created folder stays there.
TEST_F(DataDirectoryTest, MissingOrEmptyProgramDataFallsBackToThePlatformDefault) {
  std::wstring expected = os::DefaultProgramData(env) + os::kPathSeparator + L"Kivo";
#ifdef _WIN32
  EXPECT_EQ(expected, L"C:\\ProgramData\\Kivo");
#else
  // Keep the POSIX default inside the test folder.
  env.vars[L"XDG_DATA_HOME"] = root.wpath() + L"/xdg/share";
  expected = root.wpath() + L"/xdg/share/Kivo";
#endif
  env.vars.erase(L"ProgramData");
  EXPECT_EQ(DataDirectory(), expected);
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(expected)));
  env.vars[L"ProgramData"] = L"";
  EXPECT_EQ(DataDirectory(), expected);
}

// Time parts are zero-padded, milliseconds to three digits: {7, 3, 9, 5} prints 07:03:09.005.
// Lines end in CR LF and bytes are written as given.
TEST_F(DataDirectoryTest, DiagLogLinesCarryTheTimePrefixAndCrLf) {
  clock.now = {7, 3, 9, 5};
  WriteDiagLog("[svc] tunnel service mode entered");
  clock.now = {23, 59, 59, 999};
  // The explicit length of 19 keeps the embedded NUL, which a C-string constructor would cut off.
  const std::string raw("[mgr] raw \xD0\x96\0 bytes", 19);
  WriteDiagLog(raw);
  EXPECT_EQ(DataFile("diag.log"),
            "07:03:09.005 [svc] tunnel service mode entered\r\n23:59:59.999 " + raw + "\r\n");
}

TEST_F(DataDirectoryTest, DeletedDataDirectoryIsRecreatedByTheNextLine) {
  WriteDiagLog("first");
  // Removing the folder between lines shows the next write makes it again; the first line is lost
  // with it.
  std::filesystem::remove_all(DataDir());
  WriteDiagLog("second");
  EXPECT_EQ(LogMessages(), std::vector<std::string>{"second"});
}

TEST_F(DataDirectoryTest, UnwritableDataDirectoryDropsTheLineSilently) {
  // Points at a folder two levels below a missing one; the write gives up without creating either
  // level and reports nothing to the caller.
  env.vars[L"ProgramData"] = (root.path() / "missing" / "deeper").wstring();
  WriteDiagLog("lost");
  EXPECT_FALSE(std::filesystem::exists(root.path() / "missing"));
}

TEST(Utf8ToWide, ConvertsAndReplacesInvalidBytes) {
  EXPECT_EQ(Utf8ToWide(""), L"");
  // The invalid byte 0xFF becomes U+FFFD while the valid two-byte sequence becomes U+0416.
  EXPECT_EQ(Utf8ToWide("[Peer]\xD0\x96\xFF"), L"[Peer]\u0416\uFFFD");
}

}  // namespace
}  // namespace kivo
