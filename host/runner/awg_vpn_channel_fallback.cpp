// Built only while host/tunnel has no channel registration: every call is answered
// "not implemented", so the module sees a host without a tunnel.

#include "engine/method_channel.h"
#include "host/runner/awg_vpn_channel_link.h"

namespace kivo {

void RegisterAwgVpnChannel(engine::Engine& engine) {
  engine::MethodChannel(&engine.messenger(), "kivo/awg_vpn")
      .SetMethodCallHandler(
          [](const engine::MethodCall&, std::unique_ptr<engine::MethodResult> result) {
            result->NotImplemented();
          });
}

}  // namespace kivo
