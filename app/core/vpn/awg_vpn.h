#pragma once

// The module's side of the tunnel channel "kivo/awg_vpn": start, stop and watch the tunnel that the
// host runs. Static operations only; no state between calls beyond the installed messenger.
//
// The module entry installs the engine's messenger before the first call; a reply may come inside
// Send or later. Host errors, an empty ("not implemented") answer and a missing messenger all reach
// callers as PlatformException. Host names among the split routes are resolved one at a time, each
// within 4 s on the time source; tests swap the resolver.

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/core/vpn/platform_exception.h"
#include "app/core/vpn/split_tunnel.h"

namespace engine {
class BinaryMessenger;
}

namespace kivo {

// Byte totals since the tunnel started, as the host reports them.
struct TrafficStats {
  int64_t rx = 0;
  int64_t tx = 0;
  friend bool operator==(const TrafficStats&, const TrafficStats&) = default;
};

class AwgVpn {
 public:
  static constexpr const char* kChannelName = "kivo/awg_vpn";
  // The list-returning diagnostics query; the Windows host does not implement it.
  static constexpr const char* kExtDiagMethod = "extDiag";
  static constexpr std::chrono::milliseconds kLookupLimit{4000};

  // Looks a host name up for both address families; an empty list when nothing is found.
  using HostResolver = std::function<QCoro::Task<std::vector<QHostAddress>>(const QString& host)>;

  AwgVpn() = delete;

  // Installs the messenger of the engine (not owned; it outlives the module). The module's entry
  // calls this before any other operation; nullptr uninstalls. Calls made without a messenger
  // fail as PlatformException kNotImplemented.
  static void useMessenger(engine::BinaryMessenger* messenger);
  // Replaces the system resolver (tests); an empty function restores it.
  static void useResolver(HostResolver resolver);

  // Resolves the routes, rewrites the AllowedIPs lines for the mode and asks the host to connect.
  // Channel failures reach the caller as PlatformException; resolver failures never do.
  static QCoro::Task<void> connect(std::string conf, SplitMode mode,
                                   std::vector<std::string> routes);
  static QCoro::Task<void> disconnect();
  // The host's status word; "invalid" when it answers with no value.
  static QCoro::Task<std::string> status();
  // Never fails: (0, 0) on any failure.
  static QCoro::Task<TrafficStats> stats();
  // Never fails: false on any failure.
  static QCoro::Task<bool> isTv();
  // Never fails: an empty list on any failure.
  static QCoro::Task<std::vector<std::string>> extDiag();

  // Address and CIDR texts in the order first taken, without repeats; host names become the
  // addresses the resolver gives within kLookupLimit, one lookup at a time.
  static QCoro::Task<std::vector<std::string>> _resolveRoutes(std::vector<std::string> routes);
};

}  // namespace kivo
