#pragma once

// The tunnel manager of the GUI process, after the connect: the disconnect and the status of the
// tunnel service. Runs on the UI thread; nothing here throws.

#include <string>

namespace kivo {

void DisconnectTunnel();

// "connecting", "connected", "disconnecting", "disconnected" or "invalid".
std::string QueryTunnelStatus();

}  // namespace kivo
