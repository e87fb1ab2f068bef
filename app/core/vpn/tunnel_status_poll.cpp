#include "app/core/vpn/tunnel_status_poll.h"

#include <QPointer>

#include "app/core/state/time_source.h"
#include "app/core/tasks/logged_task.h"

namespace kivo {

TunnelStatusPoll::TunnelStatusPoll(QObject* parent) : QObject(parent) {}

TunnelStatusPoll::~TunnelStatusPoll() = default;

void TunnelStatusPoll::start() {
  refresh();
  QPointer<TunnelStatusPoll> self(this);
  _statusTimer = TimeSource::current().every(kStatusInterval, [self] {
    if (self) runLogged(self->_poll(true), "status", "VPN");
  });
  _clockTimer = TimeSource::current().every(kClockInterval, [self] {
    if (self && self->_connectedSince) emit self->clockTick();
  });
}

void TunnelStatusPoll::refresh() { runLogged(_poll(false), "status", "VPN"); }

QCoro::Task<void> TunnelStatusPoll::disconnect() {
  try {
    co_await AwgVpn::disconnect();
  } catch (...) {
  }
}

QCoro::Task<void> TunnelStatusPoll::_poll(bool tick) {
  // The pending count covers the whole poll, counters included, so a slow host never gets a
  // second pair of reads queued behind the first.
  if (tick && _pending > 0) co_return;
  QPointer<TunnelStatusPoll> self(this);
  const uint64_t tag = ++_issued;
  ++_pending;
  std::optional<std::string> word;
  try {
    word = co_await AwgVpn::status();
  } catch (...) {
    // The state stays as it was; the next tick asks again.
  }
  if (!self) co_return;
  if (!word || tag < _applied) {
    --_pending;
    co_return;
  }
  _applied = tag;
  const std::string before = _status;
  _status = *word;
  if (_status != "connected") {
    _connectedSince.reset();
    _stats = {};
  } else if (!_connectedSince) {
    _connectedSince = TimeSource::current().now();
  }
  if (before != _status) emit statusChanged(before, _status);
  if (!self) co_return;
  emit updated();
  if (!self) co_return;
  if (_status == "connected") {
    std::optional<TrafficStats> stats;
    try {
      stats = co_await AwgVpn::stats();
    } catch (...) {
      // Counters that could not be read leave the last ones shown.
    }
    if (!self) co_return;
    if (stats && tag == _applied && connected()) {
      _stats = *stats;
      emit updated();
      if (!self) co_return;
    }
  }
  --_pending;
}

}  // namespace kivo
