/*
 * Judges a tunnel configuration text and returns an empty string to accept it or a short reason
 * naming the first thing refused. ConfRefusal reads the text line by line with ReadConfLine and
 * tracks the current section. It refuses unknown sections, a second [Interface] and keys missing
 * from the section's list. Along the way it collects DNS servers, Address values and Endpoint
 * hosts as 16-byte addresses, with IPv4 in mapped form. Only after the whole text is read are
 * servers and endpoints compared with the own addresses, because sections may come in any order.
 */
#include "host/tunnel/conf_policy.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "host/os/routing.h"
#include "host/tunnel/conf_text.h"

#ifndef KIVO_LOOPBACK_TUNNEL_ENDPOINTS
// Unset, the build refuses loopback endpoints.
#define KIVO_LOOPBACK_TUNNEL_ENDPOINTS 0
#endif

namespace kivo {

// Any nonzero value of the macro selects kAllowed; the one-argument ConfRefusal applies it.
const LoopbackEndpoints kBuildLoopbackEndpoints =
    KIVO_LOOPBACK_TUNNEL_ENDPOINTS ? LoopbackEndpoints::kAllowed : LoopbackEndpoints::kRefused;

namespace {

// Matched through SameConfName, so "privatekey" passes as well; any other key in the section, a
// script hook for instance, is refused.
constexpr std::array<std::string_view, 14> kInterfaceKeys = {
    "PrivateKey", "Address", "DNS", "MTU", "ListenPort", "Jc", "Jmin",
    "Jmax",       "S1",      "S2",  "H1",  "H2",         "H3", "H4"};
constexpr std::array<std::string_view, 5> kPeerKeys = {"PublicKey", "PresharedKey", "AllowedIPs",
                                                       "Endpoint", "PersistentKeepalive"};

// ASCII-only lowering, independent of the C locale.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

template <std::size_t N>
bool Listed(const std::array<std::string_view, N>& keys, std::string_view key) {
  return std::any_of(keys.begin(), keys.end(),
                     [&](std::string_view k) { return SameConfName(k, key); });
}

// Printable ASCII only in what is logged, and not much of it.
std::string Shown(std::string_view text) {
  std::string out;
  // At most the first 64 bytes are kept; a byte outside 0x20 to 0x7E, each byte of a multibyte
  // UTF-8 character included, becomes "?".
  for (char c : text.substr(0, 64)) out.push_back(c >= 0x20 && c < 0x7f ? c : '?');
  return out;
}

bool RefusedIpv4(const os::Ipv4Address& a) {
  const auto& o = a.octets;
  return o[0] == 0 || o[0] == 127 || o[0] >= 224 || (o[0] == 169 && o[1] == 254);
}

// RFC 4291 text (an embedded IPv4 tail allowed) into 16 bytes.
std::optional<std::array<std::uint8_t, 16>> ParseIpv6(std::string_view text) {
  // Groups are read left to right; `gap` is the group index where "::" stood, or -1. The groups
  // after it are moved to the end of `full` afterwards.
  std::array<std::uint16_t, 8> groups{};
  int count = 0;
  int gap = -1;
  std::size_t i = 0;
  if (text.starts_with("::")) {
    gap = 0;
    i = 2;
  }
  while (i < text.size()) {
    // A ninth group is refused before it is read.
    if (count == 8) return std::nullopt;
    std::size_t end = text.find(':', i);
    std::string_view part = text.substr(i, end == std::string_view::npos ? end : end - i);
    if (part.find('.') != std::string_view::npos) {
      os::Ipv4Address tail;
      if (end != std::string_view::npos || count > 6 || !os::ParseIpv4(part, &tail))
        return std::nullopt;
      groups[count++] = static_cast<std::uint16_t>(tail.octets[0] << 8 | tail.octets[1]);
      groups[count++] = static_cast<std::uint16_t>(tail.octets[2] << 8 | tail.octets[3]);
      i = text.size();
      break;
    }
    // One to four hex digits; ":1" and "1:::2" reach this point with an empty part.
    if (part.empty() || part.size() > 4) return std::nullopt;
    unsigned value = 0;
    for (char c : part) {
      const char l = Lower(c);
      int digit = l >= '0' && l <= '9' ? l - '0' : l >= 'a' && l <= 'f' ? l - 'a' + 10 : -1;
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    groups[count++] = static_cast<std::uint16_t>(value);
    if (end == std::string_view::npos) {
      i = text.size();
    } else if (text.substr(end).starts_with("::")) {
      // A second "::" is refused.
      if (gap >= 0) return std::nullopt;
      gap = count;
      i = end + 2;
    } else {
      i = end + 1;
      // A lone trailing colon, as in "1:", is refused.
      if (i == text.size()) return std::nullopt;
    }
  }
  // Without "::" exactly eight groups are needed; with it, at least one group must remain for "::"
  // to stand for.
  if (gap < 0 && count != 8) return std::nullopt;
  if (gap >= 0 && count == 8) return std::nullopt;
  std::array<std::uint16_t, 8> full{};
  if (gap < 0) {
    full = groups;
  } else {
    // Example "::1": gap 0 and count 1 give tail 1, so the group lands in full[7] and byte 15 is
    // 1. For "1::", gap 1 and tail 0 put 1 in full[0].
    const int tail = count - gap;
    std::copy(groups.begin(), groups.begin() + gap, full.begin());
    std::copy(groups.begin() + gap, groups.begin() + count, full.end() - tail);
  }
  std::array<std::uint8_t, 16> bytes{};
  for (int g = 0; g < 8; ++g) {
    bytes[2 * g] = static_cast<std::uint8_t>(full[g] >> 8);
    bytes[2 * g + 1] = static_cast<std::uint8_t>(full[g] & 0xff);
  }
  return bytes;
}

// A v4-mapped address is judged by the IPv4 rule. Otherwise ::, ::1, ff00::/8 and fe80::/10 are
// refused.
bool RefusedIpv6(const std::array<std::uint8_t, 16>& b) {
  const bool upperZero =
      std::all_of(b.begin(), b.begin() + 10, [](std::uint8_t x) { return x == 0; });
  if (upperZero && b[10] == 0xff && b[11] == 0xff) {
    return RefusedIpv4(os::Ipv4Address{{b[12], b[13], b[14], b[15]}});
  }
  const bool allButLastZero =
      std::all_of(b.begin(), b.begin() + 15, [](std::uint8_t x) { return x == 0; });
  if (allButLastZero && b[15] <= 1) return true;           // :: and ::1
  if (b[0] == 0xff) return true;                           // multicast
  // The top two bits of the second byte must be 10, so fe80 through febf match and fec0 does not.
  if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) return true;  // link-local
  return false;
}

// An IPv4 or IPv6 literal (an IPv6 zone cut off) as 16 bytes, IPv4 in its mapped form, so that
// both spellings of one address compare equal.
std::optional<std::array<std::uint8_t, 16>> ParseAddress(std::string_view text) {
  os::Ipv4Address v4;
  if (os::ParseIpv4(text, &v4)) {
    std::array<std::uint8_t, 16> bytes{};
    bytes[10] = bytes[11] = 0xff;
    std::copy(v4.octets.begin(), v4.octets.end(), bytes.begin() + 12);
    return bytes;
  }
  // A text with neither the dotted form nor a colon, a host name for instance, is no literal.
  if (text.find(':') == std::string_view::npos) return std::nullopt;
  return ParseIpv6(text.substr(0, text.find('%')));
}

bool IsMappedIpv4(const std::array<std::uint8_t, 16>& b) {
  return std::all_of(b.begin(), b.begin() + 10, [](std::uint8_t x) { return x == 0; }) &&
         b[10] == 0xff && b[11] == 0xff;
}

bool IsLoopback(const std::array<std::uint8_t, 16>& b) {
  if (IsMappedIpv4(b)) return b[12] == 127;
  return std::all_of(b.begin(), b.begin() + 15, [](std::uint8_t x) { return x == 0; }) &&
         b[15] == 1;
}

// Unspecified (0.0.0.0/8 and ::) or link-local (169.254.0.0/16 and fe80::/10).
bool IsUnspecifiedOrLinkLocal(const std::array<std::uint8_t, 16>& b) {
  // Unlike IsLoopback, :: alone counts here.
  if (IsMappedIpv4(b)) return b[12] == 0 || (b[12] == 169 && b[13] == 254);
  return std::all_of(b.begin(), b.end(), [](std::uint8_t x) { return x == 0; }) ||
         (b[0] == 0xfe && (b[1] & 0xc0) == 0x80);
}

// The host of an Endpoint value: the text in brackets, else everything before the last ":".
std::string_view EndpointHost(std::string_view value) {
  if (value.starts_with('[')) {
    const std::size_t close = value.find(']');
    return close == std::string_view::npos ? value.substr(1) : value.substr(1, close - 1);
  }
  return value.substr(0, value.rfind(':'));
}

// Empty, or the DNS entry that must not become a machine-wide name server. Entries that are no
// address literal are search domains and pass.
std::string RefusedDnsEntry(std::string_view value) {
  // Returns at the first refused entry. An IPv4 entry is printable as it is; an IPv6 one passes
  // through Shown.
  for (std::string_view entry : ConfListEntries(value)) {
    os::Ipv4Address v4;
    if (os::ParseIpv4(entry, &v4)) {
      if (RefusedIpv4(v4)) return std::string(entry);
      continue;
    }
    // A colon marks an IPv6 entry; one that fails to parse is refused just like one in a refused
    // class.
    if (entry.find(':') != std::string_view::npos) {
      std::string_view address = entry.substr(0, entry.find('%'));
      auto v6 = ParseIpv6(address);
      if (!v6 || RefusedIpv6(*v6)) return Shown(entry);
    }
  }
  return {};
}

}  // namespace

std::string ConfRefusal(std::string_view text) {
  return ConfRefusal(text, kBuildLoopbackEndpoints);
}

std::string ConfRefusal(std::string_view text, LoopbackEndpoints loopback) {
  // kMaxConfBytes is 16 << 20, i.e. 16,777,216 bytes; the reason gives only the size.
  if (text.size() > kMaxConfBytes) return "text of " + std::to_string(text.size()) + " bytes";
  // The library is handed the text up to its first NUL only.
  if (text.find('\0') != std::string_view::npos) return "NUL byte";
  enum class Section { kNone, kInterface, kPeer } section = Section::kNone;
  bool sawInterface = false;
  std::size_t lineNumber = 0;
  std::string refusal;
  // Compared once the whole text is read: the sections may come in any order.
  std::vector<std::array<std::uint8_t, 16>> ownAddresses;
  std::vector<std::pair<std::string_view, std::array<std::uint8_t, 16>>> dnsServers, endpoints;
  ForEachConfLine(text, [&](std::string_view raw) {
    ++lineNumber;
    // Only the first refusal counts; later lines are skipped but still counted.
    if (!refusal.empty()) return;
    const ConfLine line = ReadConfLine(raw);
    switch (line.kind) {
      case ConfLine::Kind::kBlank:
        return;
      case ConfLine::Kind::kOther:
        // A line that is neither blank, comment, section nor "key = value", e.g. a bare
        // "PrivateKey" or "[Peer", is named by its number only, since its content may hold a
        // secret.
        refusal = "line " + std::to_string(lineNumber);
        return;
      case ConfLine::Kind::kSection:
        // Any number of [Peer] sections is allowed; [Interface] only once.
        if (SameConfName(line.name, "Interface")) {
          if (sawInterface) {
            refusal = "second section [Interface]";
            return;
          }
          sawInterface = true;
          section = Section::kInterface;
        } else if (SameConfName(line.name, "Peer")) {
          section = Section::kPeer;
        } else {
          refusal = "section [" + Shown(line.name) + "]";
        }
        return;
      case ConfLine::Kind::kSetting:
        break;
    }
    // A setting before any section has no list and is refused by its key.
    const bool listed = section == Section::kInterface ? Listed(kInterfaceKeys, line.name)
                        : section == Section::kPeer    ? Listed(kPeerKeys, line.name)
                                                       : false;
    if (!listed) {
      refusal = "key " + Shown(line.name);
      return;
    }
    if (SameConfName(line.name, "DNS")) {
      // The servers are still collected after a refusal here; the stored refusal is returned once
      // the text is read.
      std::string entry = RefusedDnsEntry(line.value);
      if (!entry.empty()) refusal = "DNS server " + entry;
      for (std::string_view server : ConfListEntries(line.value)) {
        // Only address literals are kept; search domains drop out.
        if (auto address = ParseAddress(server)) dnsServers.emplace_back(server, *address);
      }
    } else if (SameConfName(line.name, "Address")) {
      for (std::string_view entry : ConfListEntries(line.value)) {
        if (auto address = ParseAddress(entry.substr(0, entry.find('/')))) {
          ownAddresses.push_back(*address);
        }
      }
    } else if (SameConfName(line.name, "Endpoint")) {
      const std::string_view host = EndpointHost(line.value);
      // A host-name endpoint is no literal and is not compared below.
      if (auto address = ParseAddress(host)) endpoints.emplace_back(host, *address);
    }
  });
  if (!refusal.empty()) return refusal;
  const auto own = [&](const std::array<std::uint8_t, 16>& address) {
    return std::find(ownAddresses.begin(), ownAddresses.end(), address) != ownAddresses.end();
  };
  // Any local process may listen on the tunnel's own address, as on loopback.
  for (const auto& [server, address] : dnsServers) {
    if (own(address)) return "DNS server " + Shown(server);
  }
  // The endpoint gets a host route outside the tunnel, which would take the place of an
  // existing route to that address and delete it at disconnect.
  for (const auto& [host, address] : endpoints) {
    // Loopback is refused unless the caller's rule allows it; unspecified, link-local and own
    // addresses are refused regardless.
    const bool refusedLoopback = IsLoopback(address) && loopback == LoopbackEndpoints::kRefused;
    if (refusedLoopback || IsUnspecifiedOrLinkLocal(address) || own(address)) {
      return "Endpoint " + Shown(host);
    }
  }
  return {};
}

}  // namespace kivo
