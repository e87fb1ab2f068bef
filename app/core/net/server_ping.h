#pragma once

// Timing of a TCP connect to a VPN server, for the ping shown beside each server.

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kivo {

class ServerPing {
 public:
  ServerPing() = delete;

  // The whole milliseconds of the first TCP connect that succeeds, trying 443, 80 and 22 in
  // order (name resolution included, failed attempts not counted); none when all fail. An
  // attempt lasts until it connects or the operating system gives up.
  static QCoro::Task<std::optional<int64_t>> measure(QString host);
  // The same over other ports (tests).
  static QCoro::Task<std::optional<int64_t>> measure(QString host, std::vector<quint16> ports);
};

}  // namespace kivo
