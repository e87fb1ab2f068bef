/*
 * Builds the download rows shown on the credentials sheet and the plain text the owner sends to a
 * new member. familyDownloads takes its links from the settings, and familyShareText turns any
 * such list, a login and a password into one message.
 */
#include "app/features/family/family_downloads.h"

#include "app/core/base/settings.h"

namespace kivo {

std::vector<FamilyDownload> familyDownloads(const Settings& settings) {
  // Only the Android and Windows rows use this prefix; the two Apple rows take their full links
  // straight from the settings.
  const QString site = QStringLiteral("https://") + QString::fromStdString(settings.downloadHost);
  return {
      {QStringLiteral("apple"), QStringLiteral("Apple, шаг 1 — установите TestFlight"),
       QString::fromStdString(settings.testFlightAppUrl)},
      {QStringLiteral("phone_iphone"), QStringLiteral("Apple, шаг 2 — откройте Kivo в TestFlight"),
       QString::fromStdString(settings.testFlightInviteUrl)},
      {QStringLiteral("android"), QStringLiteral("Android"), site + QStringLiteral("/dl/kivo.apk")},
      {QStringLiteral("desktop_windows"), QStringLiteral("Windows"),
       site + QStringLiteral("/dl/kivo-setup.exe")},
  };
}

QString familyShareText(const std::vector<FamilyDownload>& downloads, const QString& login,
                        const QString& password) {
  QStringList lines{QStringLiteral("Приложение Kivo — установи и войди."), QString(),
                    QStringLiteral("Скачать:")};
  for (const FamilyDownload& d : downloads) {
    // Each row becomes one bullet line "• label: link", in the order of the vector.
    lines << QStringLiteral("• ") + d.label + QStringLiteral(": ") + d.link;
  }
  lines << QString() << QStringLiteral("Вход в приложение:") << QStringLiteral("Логин: ") + login
        << QStringLiteral("Пароль: ") + password;
  return lines.join(u'\n');
}

}  // namespace kivo
