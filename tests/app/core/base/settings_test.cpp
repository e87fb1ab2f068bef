/*
 * Checks how Settings::fromEnvironment builds its two URL lists. With KIVO_BACKEND_CANDIDATES and
 * KIVO_CONNECTIVITY_CHECK_URLS unset, it gives the build's backend candidates and two public
 * generate_204 checks. When set, each variable replaces its own list: entries are split on commas
 * and trimmed, empty ones are dropped and trailing slashes are cut.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include "app/core/base/settings.h"

namespace kivo {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  // The process environment is shared by every test, so both variables are cleared before and
  // after each one and an override cannot leak into the next test.
  void SetUp() override {
    qunsetenv("KIVO_BACKEND_CANDIDATES");
    qunsetenv("KIVO_CONNECTIVITY_CHECK_URLS");
  }
  void TearDown() override { SetUp(); }
};

TEST_F(SettingsTest, DefaultsComeFromTheBuildAndPublicConnectivityChecks) {
  Settings s = Settings::fromEnvironment();
  ASSERT_FALSE(s.backendCandidates.empty());
  for (const auto& url : s.backendCandidates) {
    EXPECT_NE(url.find("://"), std::string::npos) << url;
    EXPECT_NE(url.back(), '/');
  }
  EXPECT_EQ(s.connectivityCheckUrls,
            (std::vector<std::string>{"https://connectivitycheck.gstatic.com/generate_204",
                                      "https://cp.cloudflare.com/generate_204"}));
}

TEST_F(SettingsTest, TheEnvironmentOverridesEachList) {
  const std::vector<std::string> defaults = Settings::fromEnvironment().backendCandidates;
  qputenv("KIVO_BACKEND_CANDIDATES",
          QByteArray(" http://127.0.0.1:18080/ ,, http://127.0.0.1:18081"));
  qputenv("KIVO_CONNECTIVITY_CHECK_URLS", QByteArray("http://127.0.0.1:18080/generate_204"));
  Settings s = Settings::fromEnvironment();
  EXPECT_EQ(s.backendCandidates,
            (std::vector<std::string>{"http://127.0.0.1:18080", "http://127.0.0.1:18081"}));
  EXPECT_EQ(s.connectivityCheckUrls,
            (std::vector<std::string>{"http://127.0.0.1:18080/generate_204"}));

  // A list with no address keeps the defaults.
  qputenv("KIVO_BACKEND_CANDIDATES", QByteArray(" , "));
  // The defaults were read before any override, so this compares against the untouched build list.
  EXPECT_EQ(Settings::fromEnvironment().backendCandidates, defaults);
}

}  // namespace
}  // namespace kivo
