#pragma once

// The host side of the method channel "kivo/awg_vpn": decodes the module's calls, runs the
// tunnel manager and answers each call exactly once.

#include <memory>

#include "engine/binary_messenger.h"
#include "engine/engine.h"
#include "engine/method_channel.h"

namespace kivo {

inline constexpr char kAwgVpnChannelName[] = "kivo/awg_vpn";

// Creates the channel on `messenger` (on the engine's in RegisterAwgVpnChannel); the channel lives
// until the process ends.
void RegisterAwgVpnChannelOn(engine::BinaryMessenger* messenger);
void RegisterAwgVpnChannel(engine::Engine& engine);

void HandleAwgVpnCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);

}  // namespace kivo
