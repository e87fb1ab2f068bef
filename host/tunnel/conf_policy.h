#pragma once

// What a tunnel configuration from the backend may hold before the SYSTEM service runs it.

#include <cstddef>
#include <string>
#include <string_view>

namespace kivo {

// Far above any real configuration, split rewrites with thousands of blocks per peer included.
inline constexpr std::size_t kMaxConfBytes = 16u << 20;

// Whether an Endpoint may be a loopback address: only where the tunnel library is the stand-in,
// which listens there (development trees and the Wine checks' release, built with
// KIVO_LOOPBACK_TUNNEL_ENDPOINTS); a release refuses them.
enum class LoopbackEndpoints { kRefused, kAllowed };
extern const LoopbackEndpoints kBuildLoopbackEndpoints;

// Empty when the text may be used; otherwise what was refused, naming the section, key or
// address (never a value that could be a secret). Lines are read as the tunnel library reads
// them (ReadConfLine). Refused: a text over kMaxConfBytes or holding a NUL byte, a section
// other than [Interface] and [Peer], a second [Interface], a setting outside a section or not on
// the section's list (script hooks included), a line that is neither a comment, a section nor a
// setting; a DNS server that is loopback, unspecified, broadcast, multicast, link-local or one
// of the Address values; an Endpoint address that is loopback (unless `loopback` allows it),
// unspecified, link-local or one of the Address values. The first form applies the build's rule.
std::string ConfRefusal(std::string_view text);
std::string ConfRefusal(std::string_view text, LoopbackEndpoints loopback);

}  // namespace kivo
