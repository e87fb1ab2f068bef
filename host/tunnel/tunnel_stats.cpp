/*
 * Opens the tunnel's pipe and trades the counters request for the answer. Only a busy pipe is
 * retried: one wait of up to a second, then a second open; any other failure gives zeros.
 */
#include "host/tunnel/tunnel_stats.h"

#include "host/os/pipe.h"
#include "host/tunnel/uapi_counters.h"

namespace kivo {
namespace {

constexpr int kMaxOpens = 2;
constexpr std::uint32_t kBusyWaitMs = 1000;

}  // namespace

TunnelStats ReadTunnelStats() {
  os::Pipes& pipes = os::CurrentPipes();
  const std::wstring name = TunnelPipeName();
  os::PipeOpenResult opened;
  for (int opens = 1;; ++opens) {
    opened = pipes.Open(name);
    if (opened.pipe) break;
    if (opened.error != os::kErrorPipeBusy) return {};
    if (pipes.Wait(name, kBusyWaitMs) != os::kErrorSuccess || opens >= kMaxOpens) return {};
  }
  const TunnelCounters counters = ExchangeUapiCounters(*opened.pipe);
  return TunnelStats{counters.received, counters.sent};
}

}  // namespace kivo
