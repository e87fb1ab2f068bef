#pragma once

// Readers and rewriters of single lines of a tunnel configuration text (UTF-8, one setting per
// line).

#include <string>
#include <string_view>

namespace kivo {

// Drops IPv6 entries from AllowedIPs, Address and DNS lines; a line left with no entry is left
// out. The output has line feeds only and ends with one. `dropped` (optional) tells whether any
// entry was removed.
std::string StripIpv6FromConf(std::string_view text, bool* dropped = nullptr);

// Adds "MTU = 1280" after the first "[Interface]" line when the text holds no "MTU" at all.
std::string InsertMtuIfMissing(std::string_view text);

// The host part of the first Endpoint line (everything before its last ":"), or empty.
std::string EndpointHostFromConf(std::string_view text);

// The raw value of the first DNS line, or empty.
std::string DnsValueFromConf(std::string_view text);

}  // namespace kivo
