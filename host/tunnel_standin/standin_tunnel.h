#pragma once

// Our own small tunnel library with the real one's export, for machines without it: it plays the
// service (the service dispatcher on Windows, the state file on POSIX), serves made-up counters
// that grow with every request on the tunnel pipe, and writes ring-log entries in the host's
// layout. It carries no traffic.

#include <cstdint>
#include <string>
#include <string_view>

namespace kivo::standin {

// Peers of a configuration: one per [Peer] section header (case-insensitive, blanks allowed).
int CountPeers(std::string_view configuration);

// The answer to the n-th `get=1` (n from 1): every peer's counters grow with n, so a reader sees
// traffic rising; peer i (from 0) has rx = 1024·(i+1)·n and tx = 512·(i+1)·n. Ends with the
// empty line.
std::string CountersAnswer(int peers, std::int64_t request_number);

// True when `request` holds a complete `get=1` request (the line and the empty line after it).
bool IsCompleteRequest(std::string_view request);

// Appends an entry with the current time to the ring log at `path` (created with the magic when
// missing or malformed); the 4 bytes after the magic hold the next slot.
void AppendRingLog(const std::wstring& path, std::string_view text);

// `$KIVO_RING_LOG` when set, else the host's ring-log path.
std::wstring StandinRingLogPath();

}  // namespace kivo::standin
