/*
 * Order matters: RunHostEntry runs the first of these that takes the arguments.
 */
#include "host/diag/diag_modes.h"
#include "host/runner/entry.h"
#include "host/tunnel/tunnel_service_mode.h"

namespace kivo {

std::vector<ModeFunction> HostModes() {
  return {&RunTunnelServiceMode, &RunDumpLogMode, &RunDiagNetMode};
}

}  // namespace kivo
