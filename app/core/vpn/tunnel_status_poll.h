#pragma once

// The tunnel's state as a screen shows it: the host's status word read every 2 s, the time the
// tunnel has been up (a tick every second while connected so the clock advances) and the traffic
// counters. A tick waits for the previous poll; an explicit refresh (after a connect or a
// disconnect) always asks, and an answer older than one already applied is dropped.
//
// Shared by the home screen and the TV shell, which redraw on its signals. A failed counters read
// keeps the last counters; `disconnect()` ignores host failures, since the next read shows the
// outcome.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/core/vpn/awg_vpn.h"

namespace kivo {

class PeriodicTimer;

class TunnelStatusPoll final : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kStatusInterval{2000};
  static constexpr std::chrono::milliseconds kClockInterval{1000};

  explicit TunnelStatusPoll(QObject* parent = nullptr);
  ~TunnelStatusPoll() override;

  // Reads the status once and starts both timers (on the current TimeSource).
  void start();

  const std::string& status() const { return _status; }
  bool connected() const { return _status == "connected"; }
  const std::optional<QDateTime>& connectedSince() const { return _connectedSince; }
  const TrafficStats& stats() const { return _stats; }

  // An explicit read; it never waits for a poll already on its way.
  void refresh();
  // Asks the host to take the tunnel down; a failure is ignored (the next read shows the real
  // state). The caller refreshes once its own state is settled.
  static QCoro::Task<void> disconnect();

 signals:
  // The status word changed from `before` to `after`; sent before updated().
  void statusChanged(const std::string& before, const std::string& after);
  // A read or the counters changed what status(), connectedSince() or stats() give.
  void updated();
  // Every second while connected, so the connection time can be redrawn.
  void clockTick();

 private:
  QCoro::Task<void> _poll(bool tick);

  std::string _status = "disconnected";
  std::optional<QDateTime> _connectedSince;
  TrafficStats _stats;
  int _pending = 0;
  uint64_t _issued = 0;
  uint64_t _applied = 0;
  std::unique_ptr<PeriodicTimer> _statusTimer;
  std::unique_ptr<PeriodicTimer> _clockTimer;
};

}  // namespace kivo
