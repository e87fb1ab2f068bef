/*
 * Answers the calls on the "kivo/awg_vpn" channel by dispatching on the method name to the tunnel
 * functions. "connect" hands the "conf" string argument to ConnectTunnel. "disconnect" and
 * "status" call straight through. "stats" packs the rx and tx counters into a map. Registration
 * installs HandleAwgVpnCall once on a heap-allocated channel, and every branch answers `result`
 * exactly once.
 */
#include "host/tunnel/awg_vpn_handler.h"

#include <string>

#include "host/tunnel/tunnel_connect.h"
#include "host/tunnel/tunnel_control.h"
#include "host/tunnel/tunnel_stats.h"

namespace kivo {
namespace {

// Gives the "conf" string from a map argument. A non-map argument, a missing key or a non-string
// value each give an empty string, which then goes to ConnectTunnel like any other text.
std::string ConfArgument(const engine::EncodableValue& arguments) {
  const auto* map = std::get_if<engine::EncodableMap>(&arguments);
  if (map == nullptr) return {};
  auto entry = map->find(engine::EncodableValue(std::string("conf")));
  if (entry == map->end()) return {};
  const auto* conf = std::get_if<std::string>(&entry->second);
  return conf ? *conf : std::string();
}

}  // namespace

void RegisterAwgVpnChannelOn(engine::BinaryMessenger* messenger) {
  // Never released: the handler stays installed for the life of the process.
  auto* channel = new engine::MethodChannel(messenger, kAwgVpnChannelName);
  channel->SetMethodCallHandler(HandleAwgVpnCall);
}

void RegisterAwgVpnChannel(engine::Engine& engine) { RegisterAwgVpnChannelOn(&engine.messenger()); }

void HandleAwgVpnCall(const engine::MethodCall& call,
                      std::unique_ptr<engine::MethodResult> result) {
  const std::string& method = call.method;
  if (method == "connect") {
    const std::string error = ConnectTunnel(ConfArgument(call.arguments));
    if (error.empty()) {
      result->Success(engine::EncodableValue(true));
    } else {
      // The error code is ConnectTunnel's own string, e.g. "conf_refused" or
      // "start_service_failed:5"; the message is always the same.
      result->Error(error, std::string("tunnel connect failed"));
    }
  } else if (method == "disconnect") {
    DisconnectTunnel();
    result->Success(engine::EncodableValue(true));
  } else if (method == "status") {
    result->Success(engine::EncodableValue(QueryTunnelStatus()));
  } else if (method == "stats") {
    const TunnelStats stats = ReadTunnelStats();
    engine::EncodableMap counters;
    counters[engine::EncodableValue(std::string("rx"))] = engine::EncodableValue(stats.rx);
    counters[engine::EncodableValue(std::string("tx"))] = engine::EncodableValue(stats.tx);
    result->Success(engine::EncodableValue(std::move(counters)));
  } else {
    // Unknown method names still get their single answer.
    result->NotImplemented();
  }
}

}  // namespace kivo
