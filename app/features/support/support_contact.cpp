/*
 * Builds the messenger links for contacting support and opens the first that works.
 * SupportContact::current reads the user name and web hosts once from settings; telegramCandidates
 * turns them into the app link and one web address per host, each carrying the prefilled text cut
 * to the length limit by encodedWithin. openSupportTelegram walks that list through openLink,
 * including the app link only when telegramHandlerRegistered allows, and a test can replace that
 * check through setTelegramHandlerCheck.
 */
#include "app/features/support/support_contact.h"

#include <QSettings>
#include <QUrl>

#include <exception>

#include "app/core/base/settings.h"
#include "app/core/diagnostics/log_store.h"
#include "app/core/services/link_opener.h"

namespace kivo {

namespace {

// Holds the test override; it stays empty until setTelegramHandlerCheck stores a function.
std::function<bool()>& handlerCheck() {
  static std::function<bool()> check;
  return check;
}

bool systemHasTelegramHandler() {
#ifdef Q_OS_WIN
  // Reads the scheme's registry key; a registered URL protocol carries the "URL Protocol" value.
  const QSettings scheme(QStringLiteral("HKEY_CLASSES_ROOT\\tg"), QSettings::NativeFormat);
  return scheme.contains(QStringLiteral("URL Protocol"));
#else
  // Elsewhere the app link is always tried and the opener's answer decides.
  return true;
#endif
}

// The longest prefix of `text` whose encoded form fits `budget` characters, with "…" when cut.
QByteArray encodedWithin(const QString& text, int budget) {
  QByteArray whole = QUrl::toPercentEncoding(text);
  if (whole.size() <= budget) return whole;
  const QByteArray ellipsis = QUrl::toPercentEncoding(QStringLiteral("…"));
  QByteArray out;
  for (int i = 0; i < text.size();) {
    // A surrogate pair is encoded as one piece, so a character outside the basic plane is never
    // split.
    const int length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QByteArray piece = QUrl::toPercentEncoding(text.mid(i, length));
    // Room for the ellipsis is kept at every step. Example: budget 20, text "привет": each letter
    // encodes to 6 characters and the ellipsis to 9, so one letter fits (6+9=15) and the second
    // does not (12+9=21). When not even one piece fits, only the ellipsis is returned.
    if (out.size() + piece.size() + ellipsis.size() > budget) break;
    out += piece;
    i += length;
  }
  return out + ellipsis;
}

QString withText(const QString& base, const std::optional<QString>& text) {
  if (!text) return base;
  // The budget is what remains after the base, which already ends in the text parameter's key.
  const int budget = kMaxMessengerLinkLength - static_cast<int>(base.size());
  return base + QString::fromLatin1(encodedWithin(*text, budget));
}

}  // namespace

const SupportContact& SupportContact::current() {
  // Built once, on the first call, from the settings in effect then.
  static const SupportContact contact = [] {
    const Settings& settings = Settings::current();
    SupportContact c{QString::fromStdString(settings.supportTelegramUser), {}};
    for (const std::string& host : settings.telegramWebHosts) {
      c.telegramWebHosts.push_back(QString::fromStdString(host));
    }
    return c;
  }();
  return contact;
}

std::vector<QString> telegramCandidates(const SupportContact& contact,
                                        const std::optional<QString>& text, bool withAppLink) {
  // The user name is percent-encoded so it stays valid inside both the query and the path.
  const QString user = QString::fromLatin1(QUrl::toPercentEncoding(contact.telegramUser));
  std::vector<QString> out;
  if (withAppLink) {
    const QString app = QStringLiteral("tg://resolve?domain=") + user;
    // The app link takes the text as a second query parameter after domain; the web forms below
    // take it as the first.
    out.push_back(withText(text ? app + QStringLiteral("&text=") : app, text));
  }
  for (const QString& host : contact.telegramWebHosts) {
    const QString web = QStringLiteral("https://") + host + QStringLiteral("/") + user;
    out.push_back(withText(text ? web + QStringLiteral("?text=") : web, text));
  }
  return out;
}

bool telegramHandlerRegistered() {
  const auto& check = handlerCheck();
  return check ? check() : systemHasTelegramHandler();
}

void setTelegramHandlerCheck(std::function<bool()> check) { handlerCheck() = std::move(check); }

bool openSupportTelegram(engine::DesktopFacilities& desktop, const std::optional<QString>& text) {
  LinkPolicy policy;
  // Telegram links are allowed for these opens only.
  policy.allowTelegram = true;
  for (const QString& url :
       telegramCandidates(SupportContact::current(), text, telegramHandlerRegistered())) {
    try {
      // Stops at the first open that reports success; a throw is logged and the next candidate is
      // tried.
      if (openLink(desktop, url, policy)) return true;
    } catch (const std::exception& e) {
      LogStore::i().add(std::string("messenger link not opened: ") + e.what(), "support");
    }
  }
  return false;
}

}  // namespace kivo
