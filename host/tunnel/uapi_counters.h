#pragma once

// The traffic counters over the tunnel's named pipe, in the tunnel library's userspace API
// (`get=1`, then `rx_bytes` and `tx_bytes` per peer, summed). Shared by the tunnel manager's
// counters and the `/diagnet` mode.

#include <cstdint>
#include <string>
#include <string_view>

#include "host/os/pipe.h"

namespace kivo {

// Byte totals over all peers of the tunnel.
struct TunnelCounters {
  std::int64_t received = 0;
  std::int64_t sent = 0;
};

// The configuration pipe of the tunnel `tunnel_name`.
std::wstring TunnelPipeName(const std::wstring& tunnel_name = L"kivo");

// The userspace configuration protocol's read request.
inline constexpr std::string_view kUapiGetRequest = "get=1\n\n";

// Sums every `rx_bytes=` and `tx_bytes=` line (LF-separated, one trailing CR dropped per line);
// numbers read like a signed 64-bit decimal conversion, saturating on overflow.
TunnelCounters ParseUapiCounters(std::string_view answer);

// Writes the request (its outcome ignored), reads in chunks of up to 4096 bytes until a read
// fails, returns nothing or the answer holds an empty line, and parses what arrived. The caller
// opens and closes the pipe.
TunnelCounters ExchangeUapiCounters(os::PipeConnection& pipe);

// The decimal reading rule alone: leading blanks, one sign, digits up to the first non-digit;
// nothing readable gives 0.
std::int64_t ParseSignedDecimal(std::string_view text);

}  // namespace kivo
