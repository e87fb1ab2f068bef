/*
 * Builds the process's settings. fromEnvironment starts from the built-in backend and connectivity
 * lists, and a non-empty environment list replaces either one. current computes this once, on
 * first use, and keeps it for the process.
 */
#include "app/core/settings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#ifndef KIVO_BACKEND_CANDIDATES
#define KIVO_BACKEND_CANDIDATES "https://api1.kivo.example,https://api2.kivo.example"
#endif

namespace kivo {
namespace {

std::vector<std::string> splitAddressList(const QString& text) {
  std::vector<std::string> out;
  for (QString item : text.split(u',', Qt::SkipEmptyParts)) {
    item = item.trimmed();
    while (item.endsWith(u'/')) item.chop(1);
    if (!item.isEmpty()) out.push_back(item.toStdString());
  }
  return out;
}

}  // namespace

Settings Settings::fromEnvironment() {
  Settings s;
  s.backendCandidates = splitAddressList(QStringLiteral(KIVO_BACKEND_CANDIDATES));
  if (qEnvironmentVariableIsSet("KIVO_BACKEND_CANDIDATES")) {
    auto list = splitAddressList(qEnvironmentVariable("KIVO_BACKEND_CANDIDATES"));
    // A variable that yields no addresses, such as ",,", leaves the defaults in place.
    if (!list.empty()) s.backendCandidates = std::move(list);
  }
  s.connectivityCheckUrls = {"https://connectivitycheck.gstatic.com/generate_204",
                             "https://cp.cloudflare.com/generate_204"};
  if (qEnvironmentVariableIsSet("KIVO_CONNECTIVITY_CHECK_URLS")) {
    auto list = splitAddressList(qEnvironmentVariable("KIVO_CONNECTIVITY_CHECK_URLS"));
    if (!list.empty()) s.connectivityCheckUrls = std::move(list);
  }
  return s;
}

const Settings& Settings::current() {
  // Initialised on the first call; later changes to the environment are not seen.
  static const Settings settings = fromEnvironment();
  return settings;
}

}  // namespace kivo
