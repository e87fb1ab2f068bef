#pragma once

// The tunnel channel's registration, from host/tunnel when it is there.

#if __has_include("host/tunnel/awg_vpn_channel.h")
#include "host/tunnel/awg_vpn_channel.h"
#else
#include "engine/engine.h"

namespace kivo {
void RegisterAwgVpnChannel(engine::Engine& engine);
}  // namespace kivo
#endif
