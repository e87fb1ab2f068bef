/*
 * Tests DeviceIdentity. It derives a device name from the host name and generates random 32-digit
 * hex ids. It splits a "version+build" string into its two parts. DeviceIdentity::current reuses
 * the device_id stored in preferences or creates and saves one, and it reads the app version
 * through an optional reader.
 */
#include "app/core/device/device_identity.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <set>

#include "tests/support/qt_test_support.h"
#include "kivo_version.h"

namespace kivo {
namespace {

using kivo::test::runTask;

TEST(DeviceIdentityTest, DeviceNameFromTheHostName) {
  struct Case {
    std::optional<std::string> host;
    std::string name;
  };
  // Host names are trimmed. A blank or missing name, or "localhost" in any case, gives "Windows
  // PC"; only the exact word counts, so "localhost2" stays as given.
  std::vector<Case> cases = {
      {"Office-PC", "Office-PC"},   {"office-pc ", "office-pc"},  {" LocalHost ", "Windows PC"},
      {"localhost", "Windows PC"},  {"", "Windows PC"},           {"  \t", "Windows PC"},
      {std::nullopt, "Windows PC"}, {"localhost2", "localhost2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DeviceIdentity::_deviceNameFrom(c.host), c.name) << c.host.value_or("<none>");
  }
  // The real host name always gives a non-empty name, through the fallback if need be.
  EXPECT_FALSE(DeviceIdentity::_deviceName().empty());
}

TEST(DeviceIdentityTest, GeneratedIdsAre32LowercaseHexDigits) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string id = DeviceIdentity::_generateId();
    ASSERT_EQ(id.size(), 32u);
    // Only lowercase hex digits may appear.
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    seen.insert(id);
  }
  // Fifty ids that are all different; the set would shrink on any repeat.
  EXPECT_EQ(seen.size(), 50u);
}

TEST(DeviceIdentityTest, VersionAndBuild) {
  struct Case {
    std::string product;
    std::optional<std::string> version;
    std::optional<int64_t> build;
  };
  // The part before "+" is the version and the part after it is the build. The build is kept only
  // as a non-negative number that fits int64, so "6a", empty, overflowing and "-1" give none. An
  // empty version part gives no version.
  std::vector<Case> cases = {
      {"1.2.8+61", "1.2.8", 61},
      {"1.2.8+6a", "1.2.8", std::nullopt},
      {"1.2.8+", "1.2.8", std::nullopt},
      {"+61", std::nullopt, 61},
      {"", std::nullopt, std::nullopt},
      {"1.2.8", "1.2.8", std::nullopt},
      {"1.0+99999999999999999999", "1.0", std::nullopt},
      {"1.0+-1", "1.0", std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<std::string> v;
    std::optional<int64_t> b;
    DeviceIdentity::_splitVersion(c.product, v, b);
    EXPECT_EQ(v, c.version) << c.product;
    EXPECT_EQ(b, c.build) << c.product;
  }
}

TEST(DeviceIdentityTest, CurrentKeepsTheIdAndReplacesAnEmptyOne) {
  kivo::test::ensureCoreApplication();
  QTemporaryDir dir;
  auto prefs = PreferencesStore::load(dir.filePath(QStringLiteral("p.json")));
  // An empty stored id counts as missing, so current generates a new one.
  runTask(prefs->setString("device_id", ""));
  DeviceIdentity first = runTask(DeviceIdentity::current(*prefs));
  EXPECT_EQ(first.deviceId.size(), 32u);
  // Reloading the file checks that the new id was written to disk, not only held in memory.
  EXPECT_EQ(PreferencesStore::load(prefs->filePath())->getString("device_id"), first.deviceId);
  EXPECT_EQ(first.platform, "windows");
#ifdef _WIN32
  // Windows reads the running program's version block: a test program has none (kivo.exe's is
  // read back by the Wine check of the module's sources).
  EXPECT_EQ(first.appVersion, std::nullopt);
  // Both stay unset when the program has no version block.
  EXPECT_EQ(first.appBuild, std::nullopt);
#else
  // Elsewhere the values come from the build's version macros.
  EXPECT_EQ(first.appVersion, KIVO_VERSION_NAME);
  EXPECT_EQ(first.appBuild, KIVO_VERSION_BUILD);
#endif
  // A second call returns the stored id rather than making a new one.
  EXPECT_EQ(runTask(DeviceIdentity::current(*prefs)).deviceId, first.deviceId);

  // The reader passed here is used for the version. An empty answer and a thrown exception both
  // leave version and build unset, and current still completes.
  DeviceIdentity noVersion =
      runTask(DeviceIdentity::current(*prefs, [] { return std::optional<AppVersionInfo>(); }));
  EXPECT_FALSE(noVersion.appVersion || noVersion.appBuild);
  DeviceIdentity throwing = runTask(DeviceIdentity::current(
      *prefs, []() -> std::optional<AppVersionInfo> { throw std::runtime_error("no block"); }));
  EXPECT_FALSE(throwing.appVersion || throwing.appBuild);
}

}  // namespace
}  // namespace kivo
