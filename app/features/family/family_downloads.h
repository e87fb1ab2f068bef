#pragma once

// Where a person given a login slot gets the application, and the text the owner sends them.

#include <QString>
#include <QStringList>

#include <vector>

namespace kivo {

struct Settings;

struct FamilyDownload {
  QString iconName;  // Material icon
  QString label;
  QString link;
};

// The four rows of the credentials sheet, in order: the two Apple steps, Android, Windows.
std::vector<FamilyDownload> familyDownloads(const Settings& settings);

// "Приложение Kivo — установи и войди.", the download lines, then the login and the password;
// lines joined by single line breaks, none after the last.
QString familyShareText(const std::vector<FamilyDownload>& downloads, const QString& login,
                        const QString& password);

}  // namespace kivo
