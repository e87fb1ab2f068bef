/*
 * Registers the "kivo/awg_vpn" channel on the engine's own messenger.
 */
#include "host/tunnel/awg_vpn_channel.h"

#include "host/tunnel/awg_vpn_handler.h"

namespace kivo {

void RegisterAwgVpnChannel(engine::Engine& engine) { RegisterAwgVpnChannelOn(&engine.messenger()); }

}  // namespace kivo
