/*
 * Keeps one saved host route for the tunnel endpoint. Adding parses the IPv4 literal, asks the
 * routing facility for the best route to it, and installs a /32 route with metric 1 through that
 * route's interface and next hop. The row and whether it took effect are saved, so removal deletes
 * exactly that row, and only when it was installed.
 */
#include "host/netconfig/bypass_route.h"

#include "host/diag/diag_log.h"

namespace kivo {
namespace {

SavedBypassRoute& Saved() {
  static SavedBypassRoute saved;
  return saved;
}

// Network management, the protocol of routes set by an administrator's tool.
constexpr std::uint32_t kProtocolNetMgmt = 3;

}  // namespace

const SavedBypassRoute& CurrentBypassRoute() { return Saved(); }

void AddEndpointBypassRoute(const std::string& host) {
  os::Ipv4Address address;
  if (!os::ParseIpv4(host, &address)) {
    WriteDiagLog("[mgr] bypass route: bad endpoint ip '" + host + "'");
    return;
  }
  os::Routing& routing = os::CurrentRouting();
  os::BestRoute best;
  if (os::SystemError error = routing.GetBestRoute(address, &best)) {
    WriteDiagLog("[mgr] bypass route: GetBestRoute2 failed " + std::to_string(error));
    return;
  }
  os::ForwardRow row;
  row.interfaceLuid = best.interfaceLuid;
  row.nextHop = best.nextHop;
  row.destination = address;
  row.prefixLength = 32;
  row.metric = 1;
  row.protocol = kProtocolNetMgmt;
  os::SystemError error = routing.CreateRoute(row);
  // A route that already exists is overwritten instead of being counted as a failure.
  if (error == os::kErrorObjectAlreadyExists) error = routing.UpdateRoute(row);
  Saved().row = row;
  // On failure the row is still saved but installed stays false, so a later remove does nothing.
  Saved().installed = error == 0;
  WriteDiagLog("[mgr] bypass route " + host + "/32 via gateway: " +
               (error == 0 ? std::string("ok") : "err " + std::to_string(error)));
}

void RemoveEndpointBypassRoute() {
  if (!Saved().installed) return;
  os::CurrentRouting().DeleteRoute(Saved().row);
  Saved().installed = false;
  WriteDiagLog("[mgr] removed endpoint bypass route");
}

}  // namespace kivo
