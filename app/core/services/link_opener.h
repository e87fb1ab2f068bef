#pragma once

// The one way the module opens an address from the backend or its settings: `https:` always,
// `http:` only to a loopback host (the dev backend), `tg:` only where the caller opens a
// messenger. Anything else is refused: nothing is opened and the caller shows its message.

#include <QString>
#include <QUrl>

#include <vector>

class QWidget;

namespace engine {
class DesktopFacilities;
}

namespace kivo {

struct LinkPolicy {
  bool allowTelegram = false;  // the `tg:` scheme
  bool inAppView = false;      // the in-app browser view where the platform has one
};

// The text refused addresses are reported with.
inline constexpr const char* kLinkRefusedText = "Не удалось открыть ссылку";

bool isAllowedLink(const QUrl& url, const LinkPolicy& policy = {});

// 127.0.0.0/8, ::1 (also IPv4-mapped) and "localhost".
bool isLoopbackHost(const QString& host);
// `https:` with a host, or `http:` to a loopback host: what the module fetches from.
bool isFetchableAddress(const QUrl& url);

// True when the address passed the policy and something opened it.
bool openLink(engine::DesktopFacilities& desktop, const QString& url,
              const LinkPolicy& policy = {});

// Tries the forms in order; the first that passes the policy and opens wins.
bool openFirstLink(engine::DesktopFacilities& desktop, const std::vector<QString>& urls,
                   const LinkPolicy& policy = {});

// openLink, and when nothing opened, kLinkRefusedText as an error on the message bar of the page
// that holds `from` (the pressed button, say).
bool openLinkOrTell(const QWidget* from, engine::DesktopFacilities& desktop, const QString& url,
                    const LinkPolicy& policy = {});

}  // namespace kivo
