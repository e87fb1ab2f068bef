#pragma once

// The server arithmetic of the VPN home screen: load and ping texts and colours, the score of
// the automatic choice and the less busy alternative. Pure functions, so the tables can be
// tested without a screen.

#include <QColor>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/core/api/records.h"

namespace kivo {

// Server id → the last measured ping in ms, none when every port failed.
using PingMap = std::map<int64_t, std::optional<int64_t>>;

inline constexpr int64_t kUnmeasuredPingMs = 500;
inline constexpr int64_t kOnlineWeight = 2;
inline constexpr int64_t kOverloadPenalty = 1'000'000;
// More users online than this makes a server busy; an alternative has at most this many.
inline constexpr int64_t kBusyOnline = 50;

// "Перегружен · 12 онлайн", "Высокая загрузка · …", "Свободен · …"; none without an online count.
std::optional<QString> _awgLoadLabel(const AwgServer& server);
// Red for "overloaded", amber for "medium", green for "ok", muted for anything else.
QColor _awgLoadColor(const std::string& level);
// Green below 80 ms, amber up to 179 ms, red from 180 ms.
QColor pingColor(int64_t ms);
// The load label and "N мс" joined with " · "; none when neither is known.
std::optional<QString> serverSubtitle(const AwgServer& server, const PingMap& pings);

// Ping (500 when unmeasured) + 2 per online user + 1 000 000 when overloaded; lower is better.
// Computed in floating point: a backend's absurd online count cannot overflow it.
double _score(const AwgServer& server, const PingMap& pings);
// The lowest score; equal scores keep the list order. None for an empty list.
std::optional<AwgServer> _bestServer(const std::vector<AwgServer>& servers, const PingMap& pings);
// The least busy other server with a known online count of at most 50; none when there is none.
std::optional<AwgServer> _leastBusyAlternative(const std::vector<AwgServer>& servers,
                                               const std::optional<AwgServer>& current);
// Whether a manual choice gets the busy-server offer (a known count above 50).
bool isBusy(const AwgServer& server);

// A server name as it goes into a log line: control characters (line breaks, escapes) dropped,
// so a name from the backend cannot forge or break lines of the diagnostics log.
std::string logSafeName(const std::string& name);

}  // namespace kivo
