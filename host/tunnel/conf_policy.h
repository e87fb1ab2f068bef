#pragma once

// What a tunnel configuration from the backend may hold before the SYSTEM service runs it.

#include <cstddef>
#include <string>
#include <string_view>

namespace kivo {

// Far above any real configuration, split rewrites with thousands of blocks per peer included.
inline constexpr std::size_t kMaxConfBytes = 16u << 20;

// Empty when the text may be used; otherwise what was refused, naming the section, key or
// address (never a value that could be a secret). Lines are read as the tunnel library reads
// them (ReadConfLine). Refused: a text over kMaxConfBytes or holding a NUL byte, a section
// other than [Interface] and [Peer], a second [Interface], a setting outside a section or not on
// the section's list (script hooks included), a line that is neither a comment, a section nor a
// setting, and a DNS server that is loopback, unspecified, broadcast, multicast or link-local.
std::string ConfRefusal(std::string_view text);

}  // namespace kivo
