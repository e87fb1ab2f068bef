// The module's Windows sources without Qt: the user-bound protection round trip, and the
// version block of kivo.exe (KIVO_CHECK_EXE, set by tests/windows/module_sources.sh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/core/auth/dpapi_win32.h"
#include "app/core/base/app_version_win32.h"
#include "kivo_version.h"

namespace kivo {
namespace {

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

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

}  // namespace
}  // namespace kivo
