/*
 * Takes the tunnel down and reports its state through the service manager wrapper.
 * DisconnectTunnel drops the endpoint's bypass route and hands NRPT cleanup to a detached thread,
 * then stops the service, polls until it reports stopped, and marks it for deletion.
 * QueryTunnelStatus only connects and queries, and turns the service state into the status word.
 */
#include "host/tunnel/tunnel_control.h"

#include <cstdint>

#include "host/netconfig/background.h"
#include "host/netconfig/bypass_route.h"
#include "host/netconfig/tunnel_dns.h"
#include "host/os/service_manager.h"
#include "host/tunnel/tunnel_connect.h"

namespace kivo {
namespace {

// 30 polls 100 ms apart, so the stop is waited on for about 3 seconds at most.
constexpr int kStopPolls = 30;
constexpr std::uint32_t kStopPollMs = 100;

std::string StatusWord(os::ServiceState state) {
  switch (state) {
    case os::ServiceState::kStartPending:
      return "connecting";
    case os::ServiceState::kStopPending:
      return "disconnecting";
    case os::ServiceState::kRunning:
      return "connected";
    // Stopped and any other state not listed above read as disconnected.
    default:
      return "disconnected";
  }
}

}  // namespace

void DisconnectTunnel() {
  RemoveEndpointBypassRoute();
  // A refused thread leaves stale NRPT rules for the next disconnect or connect to remove.
  StartDetached([] { RemoveNrptRules(); });

  os::ServiceManager& scm = os::CurrentServiceManager();
  os::SystemError error = 0;
  os::ScHandle manager = scm.OpenManager(os::ManagerAccess::kAll, &error);
  if (manager == 0) return;
  os::ScHandle service =
      scm.OpenNamedService(manager, kTunnelServiceName, os::ServiceAccess::kAll, &error);
  if (service != 0) {
    scm.SendStop(service, &error);
    for (int poll = 0; poll < kStopPolls; ++poll) {
      os::ServiceState state;
      if (!scm.QueryState(service, &state, &error) || state == os::ServiceState::kStopped) break;
      PauseMs(kStopPollMs);
    }
    // Reached whether the service stopped, the polls ran out or a query failed.
    scm.MarkForDeletion(service, &error);
    scm.Close(service);
  }
  scm.Close(manager);
}

std::string QueryTunnelStatus() {
  os::ServiceManager& scm = os::CurrentServiceManager();
  os::SystemError error = 0;
  os::ScHandle manager = scm.OpenManager(os::ManagerAccess::kConnect, &error);
  // Without the manager nothing can be told, hence invalid; a missing service or an unreadable
  // state leaves the word at disconnected.
  if (manager == 0) return "invalid";
  std::string word = "disconnected";
  os::ScHandle service =
      scm.OpenNamedService(manager, kTunnelServiceName, os::ServiceAccess::kQueryStatus, &error);
  if (service != 0) {
    os::ServiceState state;
    if (scm.QueryState(service, &state, &error)) word = StatusWord(state);
    scm.Close(service);
  }
  scm.Close(manager);
  return word;
}

}  // namespace kivo
