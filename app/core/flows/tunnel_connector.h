#pragma once

// The road every place that connects takes: the tunnel configuration of the chosen server from the
// backend, the tunnel started with it under the effective split-tunnel routes and mode, and the
// tunnel status read again once the connect has ended. The home screen, the TV shell and the tray
// each keep only what they add around it (the choice of server, the words a failure gets, the data
// check).
//
// The split routes and mode are read when the configuration arrives, not when the connect starts. A
// caller passes its `stillWanted` check as a local of its own, never a temporary inside the awaited
// call: GCC 12 destroys such a temporary twice, which frees the QPointer it holds early.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/api/records.h"
#include "app/core/vpn/tunnel_status_poll.h"

namespace kivo {

class Container;

struct ConnectFailure {
  enum Kind { subscription, deviceLimit, channel, other } kind = other;
  std::string text;  // the failure's own text (other)
  std::string code;  // the host's error code (channel)
  std::optional<std::string> message;
  std::vector<AwgDevice> devices;
  int64_t limit = 0;
};

ConnectFailure classifyConnectFailure(const std::exception_ptr& error);

// What one connect came to.
struct ConnectOutcome {
  enum Kind {
    started,     // the tunnel runs `config`
    superseded,  // no longer wanted when its configuration arrived: no tunnel was started
    failed,      // see `failure`
  } kind = failed;
  AwgConfig config;
  ConnectFailure failure;
};

class TunnelConnector final : public QObject {
  Q_OBJECT

 public:
  // `poll`, when given, reads the status once each connect has ended.
  explicit TunnelConnector(Container& container, TunnelStatusPoll* poll = nullptr,
                           QObject* parent = nullptr);

  // The server the user chose last; none when none was ever chosen.
  static std::optional<int64_t> savedServer(Container& container);

  // Asks for the configuration of `server` (none: the backend chooses), then, when `stillWanted`
  // (if given) agrees once the configuration is there, starts the tunnel with it. Never throws.
  // A connector that goes away meanwhile starts no tunnel.
  QCoro::Task<ConnectOutcome> connect(std::optional<int64_t> server,
                                      std::function<bool()> stillWanted);
  QCoro::Task<ConnectOutcome> connect(std::optional<int64_t> server);

  // Connects under way, superseded ones included, until each has ended.
  int running() const { return _running; }

 signals:
  // running() changed.
  void runningChanged();

 private:
  Container& _container;
  QPointer<TunnelStatusPoll> _poll;
  int _running = 0;
};

}  // namespace kivo
