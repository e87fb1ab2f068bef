#include "app/core/settings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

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
  s.backendCandidates = {"https://api1.kivo.example", "https://api2.kivo.example"};
  if (qEnvironmentVariableIsSet("KIVO_BACKEND_CANDIDATES")) {
    auto list = splitAddressList(qEnvironmentVariable("KIVO_BACKEND_CANDIDATES"));
    if (!list.empty()) s.backendCandidates = std::move(list);
  }
  s.connectivityCheckUrls = {"http://check1.kivo.example/generate_204",
                             "http://check2.kivo.example/generate_204"};
  if (qEnvironmentVariableIsSet("KIVO_CONNECTIVITY_CHECK_URLS")) {
    auto list = splitAddressList(qEnvironmentVariable("KIVO_CONNECTIVITY_CHECK_URLS"));
    if (!list.empty()) s.connectivityCheckUrls = std::move(list);
  }
  return s;
}

const Settings& Settings::current() {
  static const Settings settings = fromEnvironment();
  return settings;
}

}  // namespace kivo
