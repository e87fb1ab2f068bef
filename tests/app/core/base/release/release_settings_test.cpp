/*
 * Checks that Settings::fromEnvironment, as built here, ignores environment overrides of addresses
 * and contacts. Each variable is set, the settings are read once, and all variables are unset
 * before any comparison, so later tests never see them. The result is compared with settings read
 * before the overrides were set.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include "app/core/base/settings.h"

namespace kivo {
namespace {

TEST(ReleaseSettingsTest, TheEnvironmentChangesNoAddressAndLoopbackHttpIsOff) {
  const Settings built = Settings::fromEnvironment();
  const std::vector<std::pair<const char*, const char*>> overrides = {
      {"KIVO_BACKEND_CANDIDATES", "http://127.0.0.1:18080"},
      {"KIVO_CONNECTIVITY_CHECK_URLS", "http://127.0.0.1:18080/generate_204"},
      {"KIVO_DOWNLOAD_HOST", "evil.example"},
      {"KIVO_TESTFLIGHT_APP_URL", "https://evil.example/app"},
      {"KIVO_TESTFLIGHT_INVITE_URL", "https://evil.example/join"},
      {"KIVO_SUPPORT_TELEGRAM", "evil"}};
  for (const auto& [name, value] : overrides) qputenv(name, QByteArray(value));
  const Settings s = Settings::fromEnvironment();
  for (const auto& [name, value] : overrides) qunsetenv(name);

  // Every backend candidate must start with https. The connectivity check URLs must equal the
  // fixed pair, and loopback HTTP must stay off even with the overrides set.
  EXPECT_EQ(s.backendCandidates, built.backendCandidates);
  for (const auto& url : s.backendCandidates) EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
  EXPECT_EQ(s.connectivityCheckUrls,
            (std::vector<std::string>{"https://connectivitycheck.gstatic.com/generate_204",
                                      "https://cp.cloudflare.com/generate_204"}));
  EXPECT_EQ(s.downloadHost, built.downloadHost);
  EXPECT_NE(s.downloadHost, "evil.example");
  EXPECT_EQ(s.testFlightAppUrl, built.testFlightAppUrl);
  EXPECT_EQ(s.testFlightInviteUrl, built.testFlightInviteUrl);
  EXPECT_EQ(s.supportTelegramUser, "kivo_support");
  EXPECT_FALSE(s.loopbackHttp);
}

}  // namespace
}  // namespace kivo
