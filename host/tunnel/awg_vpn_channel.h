#pragma once

#include "engine/engine.h"

namespace kivo {

// Creates the channel "kivo/awg_vpn" on the engine's messenger with the tunnel handler.
void RegisterAwgVpnChannel(engine::Engine& engine);

}  // namespace kivo
