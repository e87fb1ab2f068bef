/*
 * Decides which addresses the module may fetch or open, then opens them through the desktop's URL
 * launcher. isFetchableAddress accepts https with a host, or http to a loopback host when the
 * setting allows it. isAllowedLink adds tg: links under the policy. openLink checks and launches
 * the same parsed address. openFirstLink and openLinkOrTell build on openLink.
 */
#include "app/core/services/link_opener.h"

#include <QHostAddress>

#include "app/core/base/settings.h"
#include "app/core/frame/navigator.h"
#include "engine/desktop.h"

namespace kivo {

bool isLoopbackHost(const QString& host) {
  QString name = host.toLower();
  // A trailing dot is dropped so "localhost." matches too.
  if (name.endsWith('.')) name.chop(1);
  if (name == QLatin1String("localhost")) return true;
  QHostAddress address;
  // Names other than "localhost" count only when they parse as an IP literal that is loopback.
  return address.setAddress(name) && address.isLoopback();
}

bool isFetchableAddress(const QUrl& url) {
  return isFetchableAddress(url, Settings::current().loopbackHttp);
}

bool isFetchableAddress(const QUrl& url, bool loopbackHttp) {
  if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  // Plain http needs both the setting and a loopback host; every other scheme is refused.
  return loopbackHttp && scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

bool isAllowedLink(const QUrl& url, const LinkPolicy& policy) {
  if (!url.isValid() || url.isRelative()) return false;
  // A tg: link is decided by the policy alone, before the fetchable-address rules apply.
  if (url.scheme().compare(QLatin1String("tg"), Qt::CaseInsensitive) == 0) {
    return policy.allowTelegram;
  }
  return isFetchableAddress(url);
}

bool openLink(engine::DesktopFacilities& desktop, const QString& url, const LinkPolicy& policy) {
  // Checked and opened in the same parsed form, so what opens is what passed.
  const QUrl parsed(url.trimmed(), QUrl::TolerantMode);
  if (!isAllowedLink(parsed, policy) || !desktop.hasUrlLauncher()) return false;
  const auto mode = policy.inAppView ? engine::UrlLaunchMode::kInAppView
                                     : engine::UrlLaunchMode::kExternalApplication;
  // Launched fully encoded; the result reports whether the launcher accepted it.
  return desktop.urlLauncher().Launch(parsed.toString(QUrl::FullyEncoded).toStdString(), mode);
}

bool openFirstLink(engine::DesktopFacilities& desktop, const std::vector<QString>& urls,
                   const LinkPolicy& policy) {
  for (const QString& url : urls) {
    // Stops at the first address that passes and opens; later ones are not tried.
    if (openLink(desktop, url, policy)) return true;
  }
  return false;
}

bool openLinkOrTell(const QWidget* from, engine::DesktopFacilities& desktop, const QString& url,
                    const LinkPolicy& policy) {
  if (openLink(desktop, url, policy)) return true;
  showMessage(from, QString::fromUtf8(kLinkRefusedText), true);
  return false;
}

}  // namespace kivo
