#pragma once

// Timing of a TCP connect to a VPN server, for the ping shown beside each server: ports 443, 80 and
// 22 in turn, the first that connects gives the time. Each attempt is bounded on the time source by
// a timer stopped when the attempt ends, so a silent server cannot hold a run and a refused attempt
// leaves nothing asleep.

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace kivo {

class ServerPing {
 public:
  // The longest one attempt may take (on the time source). A server that drops the handshake
  // silently would otherwise hold its ping, and the automatic choice, for as long as the system
  // keeps retrying, which can be minutes.
  static constexpr std::chrono::milliseconds kAttemptLimit{3000};

  ServerPing() = delete;

  // The whole milliseconds of the first TCP connect that succeeds, trying 443, 80 and 22 in
  // order (name resolution included, failed attempts not counted); none when all fail. An
  // attempt ends when it connects, fails, or reaches kAttemptLimit.
  static QCoro::Task<std::optional<int64_t>> measure(QString host);
  // The same over other ports and limits (tests).
  static QCoro::Task<std::optional<int64_t>> measure(
      QString host, std::vector<quint16> ports,
      std::chrono::milliseconds attemptLimit = kAttemptLimit);
};

}  // namespace kivo
