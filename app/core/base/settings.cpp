/*
 * Builds the process-wide Settings once. Built-in values come from compile-time macros, each with
 * a default, and in development builds the environment may replace them. Address lists are split
 * on commas, trimmed and stripped of trailing slashes. An override that yields no entries leaves
 * the built-in list in place.
 */
#include "app/core/base/settings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#ifndef KIVO_BACKEND_CANDIDATES
#define KIVO_BACKEND_CANDIDATES "https://api1.kivo.example,https://api2.kivo.example"
#endif

#ifndef KIVO_DOWNLOAD_HOST
#define KIVO_DOWNLOAD_HOST "download.kivo.example"
#endif
#ifndef KIVO_TESTFLIGHT_APP_URL
#define KIVO_TESTFLIGHT_APP_URL "https://apps.apple.com/app/testflight/id899247664"
#endif
#ifndef KIVO_SUPPORT_TELEGRAM
#define KIVO_SUPPORT_TELEGRAM "kivo_support"
#endif
#ifndef KIVO_TESTFLIGHT_INVITE_URL
#define KIVO_TESTFLIGHT_INVITE_URL "https://testflight.apple.com/join/KIVO0000"
#endif

// A development build takes addresses from the environment and lets plain HTTP reach loopback
// hosts (the dev backend); a release uses its built-in HTTPS addresses only.
#ifndef KIVO_DEVELOPMENT_OVERRIDES
#define KIVO_DEVELOPMENT_OVERRIDES 0
#endif

namespace kivo {
namespace {

constexpr bool kDevelopmentOverrides = KIVO_DEVELOPMENT_OVERRIDES != 0;

std::vector<std::string> splitAddressList(const QString& text) {
  std::vector<std::string> out;
  // For example, " a/ , ,b//" gives "a" and "b": SkipEmptyParts drops nothing between the commas,
  // and an item made only of blanks or slashes ends up empty after trimming and chopping, so the
  // isEmpty check drops it.
  for (QString item : text.split(u',', Qt::SkipEmptyParts)) {
    item = item.trimmed();
    while (item.endsWith(u'/')) item.chop(1);
    if (!item.isEmpty()) out.push_back(item.toStdString());
  }
  return out;
}

// The environment's value when it is set and not blank (development builds only), else
// `fallback`.
std::string textSetting(const char* name, const char* fallback) {
  // A release build returns the built-in value without reading the environment at all.
  if (!kDevelopmentOverrides) return fallback;
  const QString value = qEnvironmentVariable(name).trimmed();
  return value.isEmpty() ? std::string(fallback) : value.toStdString();
}

}  // namespace

Settings Settings::fromEnvironment() {
  Settings s;
  s.backendCandidates = splitAddressList(QStringLiteral(KIVO_BACKEND_CANDIDATES));
  // Plain HTTP to loopback follows the build flag alone; no environment variable turns it on.
  s.loopbackHttp = kDevelopmentOverrides;
  if (kDevelopmentOverrides && qEnvironmentVariableIsSet("KIVO_BACKEND_CANDIDATES")) {
    auto list = splitAddressList(qEnvironmentVariable("KIVO_BACKEND_CANDIDATES"));
    if (!list.empty()) s.backendCandidates = std::move(list);
  }
  s.connectivityCheckUrls = {"https://connectivitycheck.gstatic.com/generate_204",
                             "https://cp.cloudflare.com/generate_204"};
  // Same rule as the backend list: the variable must be set and must yield at least one address to
  // replace the defaults.
  if (kDevelopmentOverrides && qEnvironmentVariableIsSet("KIVO_CONNECTIVITY_CHECK_URLS")) {
    auto list = splitAddressList(qEnvironmentVariable("KIVO_CONNECTIVITY_CHECK_URLS"));
    if (!list.empty()) s.connectivityCheckUrls = std::move(list);
  }
  s.downloadHost = textSetting("KIVO_DOWNLOAD_HOST", KIVO_DOWNLOAD_HOST);
  s.testFlightAppUrl = textSetting("KIVO_TESTFLIGHT_APP_URL", KIVO_TESTFLIGHT_APP_URL);
  s.testFlightInviteUrl = textSetting("KIVO_TESTFLIGHT_INVITE_URL", KIVO_TESTFLIGHT_INVITE_URL);
  s.supportTelegramUser = textSetting("KIVO_SUPPORT_TELEGRAM", KIVO_SUPPORT_TELEGRAM);
  s.telegramWebHosts = {"t.me", "telegram.me"};
  return s;
}

const Settings& Settings::current() {
  // A function-local static is initialised once, on first call and thread-safely, so environment
  // changes made after that call are never seen.
  static const Settings settings = fromEnvironment();
  return settings;
}

}  // namespace kivo
