#pragma once

// The tunnel manager of the GUI process, its counters: the bytes the running tunnel received and
// sent, asked over the tunnel's pipe. Runs on the UI thread; nothing here throws.

#include <cstdint>

namespace kivo {

struct TunnelStats {
  std::int64_t rx = 0;
  std::int64_t tx = 0;
};

// Both 0 when the tunnel cannot be asked.
TunnelStats ReadTunnelStats();

}  // namespace kivo
