#include "host/os/routing.h"

namespace kivo::os {

Routing& CurrentRouting() { return Pick(Overrides().routing, &PlatformRouting); }

// The strict form of the system's parser: four decimal parts of at most three digits, each at
// most 255, without a leading zero (which other parsers read as octal).
bool ParseIpv4(std::string_view text, Ipv4Address* address) {
  Ipv4Address parsed;
  size_t part = 0;
  size_t i = 0;
  while (true) {
    size_t start = i;
    unsigned value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 4) {
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
      ++i;
    }
    size_t digits = i - start;
    if (digits == 0 || digits > 3 || value > 255) return false;
    if (digits > 1 && text[start] == '0') return false;
    parsed.octets[part++] = static_cast<std::uint8_t>(value);
    if (part == 4) break;
    if (i >= text.size() || text[i] != '.') return false;
    ++i;
  }
  if (i != text.size()) return false;
  if (address) *address = parsed;
  return true;
}

std::string FormatIpv4(const Ipv4Address& address) {
  std::string text;
  for (size_t i = 0; i < address.octets.size(); ++i) {
    if (i != 0) text.push_back('.');
    text.append(std::to_string(address.octets[i]));
  }
  return text;
}

}  // namespace kivo::os
