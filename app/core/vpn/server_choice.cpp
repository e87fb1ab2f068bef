/*
 * Turns a server's load level, online count and measured ping into display texts and colours, and
 * picks servers by one additive score.
 */
#include "app/core/vpn/server_choice.h"

#include <QStringList>

#include <algorithm>

#include "app/core/theme/app_theme.h"

namespace kivo {

std::optional<QString> _awgLoadLabel(const AwgServer& server) {
  // Without an online count there is no label at all. Any level other than "overloaded" or
  // "medium", including "ok" and unknown words, gets the free label.
  if (!server.online) return std::nullopt;
  QString word = server.level == "overloaded" ? QStringLiteral("Перегружен")
                 : server.level == "medium"   ? QStringLiteral("Высокая загрузка")
                                              : QStringLiteral("Свободен");
  return word + QStringLiteral(" · ") + QString::number(*server.online) + QStringLiteral(" онлайн");
}

QColor _awgLoadColor(const std::string& level) {
  if (level == "overloaded") return theme::formError();
  if (level == "medium") return theme::warning();
  if (level == "ok") return theme::success();
  return theme::subtitle();
}

QColor pingColor(int64_t ms) {
  if (ms < 80) return theme::success();
  if (ms < 180) return theme::warning();
  return theme::formError();
}

std::optional<QString> serverSubtitle(const AwgServer& server, const PingMap& pings) {
  QStringList parts;
  if (auto load = _awgLoadLabel(server)) parts << *load;
  auto ping = pings.find(server.id);
  // A ping entry that is present but empty (every port failed) shows nothing, like a missing one.
  // Example: free, 12 online, 45 ms gives "Свободен · 12 онлайн · 45 мс".
  if (ping != pings.end() && ping->second) {
    parts << QString::number(*ping->second) + QStringLiteral(" мс");
  }
  if (parts.isEmpty()) return std::nullopt;
  return parts.join(QStringLiteral(" · "));
}

double _score(const AwgServer& server, const PingMap& pings) {
  auto ping = pings.find(server.id);
  double ms = ping != pings.end() && ping->second ? static_cast<double>(*ping->second)
                                                  : static_cast<double>(kUnmeasuredPingMs);
  double load = static_cast<double>(kOnlineWeight) * static_cast<double>(server.online.value_or(0));
  double penalty = server.level == "overloaded" ? static_cast<double>(kOverloadPenalty) : 0.0;
  // Example: 40 ms with 30 online scores 40 + 60 = 100. Unmeasured, 10 online and overloaded
  // scores 500 + 20 + 1 000 000, so it loses to every server that is not overloaded and whose ping
  // plus twice its count stays below a million.
  return ms + load + penalty;
}

std::optional<AwgServer> _bestServer(const std::vector<AwgServer>& servers, const PingMap& pings) {
  if (servers.empty()) return std::nullopt;
  auto best = std::min_element(
      servers.begin(), servers.end(),
      [&](const AwgServer& a, const AwgServer& b) { return _score(a, pings) < _score(b, pings); });
  return *best;
}

std::optional<AwgServer> _leastBusyAlternative(const std::vector<AwgServer>& servers,
                                               const std::optional<AwgServer>& current) {
  const AwgServer* best = nullptr;
  for (const auto& server : servers) {
    // Servers with an unknown count are never chosen. Strict < keeps the first of equal counts,
    // and the pointer only refers into the list until the copy is returned.
    if (current && server.id == current->id) continue;
    if (!server.online || *server.online > kBusyOnline) continue;
    if (!best || *server.online < *best->online) best = &server;
  }
  if (!best) return std::nullopt;
  return *best;
}

bool isBusy(const AwgServer& server) { return server.online && *server.online > kBusyOnline; }

std::string logSafeName(const std::string& name) {
  QString text = QString::fromStdString(name);
  QString clean;
  clean.reserve(text.size());
  // The check runs on decoded characters, so multi-byte UTF-8 text passes through unchanged apart
  // from the dropped characters.
  for (QChar c : text) {
    // Cc covers C0, DEL and C1; line and paragraph separators break lines as well.
    if (c.category() == QChar::Other_Control || c == QChar(0x2028) || c == QChar(0x2029)) continue;
    clean.append(c);
  }
  return clean.toStdString();
}

}  // namespace kivo
