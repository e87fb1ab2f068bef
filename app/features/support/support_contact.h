#pragma once

// The support contact on the messenger: the user name and the two web hosts, the candidate links in
// the order they are tried, and the opener the support tab and the troubleshooter share.
//
// The `tg:` link is tried first, then the two web forms; an answer false or an exception goes on to
// the next. On Windows the `tg:` link is tried only when a handler is registered, because an
// unregistered scheme opens the store prompt and counts as opened. The prefilled text is cut so
// every candidate stays within what ShellExecute and the browsers take; the whole message stays on
// the clipboard.

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace engine {
class DesktopFacilities;
}

namespace kivo {

struct SupportContact {
  QString telegramUser;
  std::vector<QString> telegramWebHosts;  // tried in this order after the application link

  // The settings source's values (KIVO_SUPPORT_TELEGRAM overrides the user name).
  static const SupportContact& current();
};

// Windows hands an address to its handler through ShellExecute, and browsers and the shell
// reliably take about 2,048 characters (INTERNET_MAX_URL_LENGTH is 2,083); a prefilled text
// longer than that makes the open fail or arrive cut in the middle of an escape. Every
// candidate is kept at or under this length; the full text stays on the clipboard.
inline constexpr int kMaxMessengerLinkLength = 2000;

// The application link first (only when `withAppLink`), then one address per web host. With a
// text, each carries as much of it (percent-encoded as UTF-8) as fits the length limit, cut at
// a whole character and ended with "…" when cut.
std::vector<QString> telegramCandidates(const SupportContact& contact,
                                        const std::optional<QString>& text, bool withAppLink);

// Whether the system has a handler for `tg:` links. On Windows an unregistered scheme opens the
// store's "look for an app" prompt and counts as opened, so the web forms would never be tried;
// the check reads the scheme's registration. Elsewhere the opener's answer tells.
bool telegramHandlerRegistered();
// Tests replace the check; an empty function restores the system's.
void setTelegramHandlerCheck(std::function<bool()> check);

// Tries the candidates in order; an open that answers false or throws goes on with the next.
// True when one opened.
bool openSupportTelegram(engine::DesktopFacilities& desktop, const std::optional<QString>& text);

}  // namespace kivo
