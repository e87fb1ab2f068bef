/*
 * Reads IPv4 and IPv6 addresses and CIDR texts into inclusive numeric ranges, using int64 for IPv4
 * and UInt128 for IPv6. It turns ranges back into the fewest aligned CIDR blocks and builds the
 * complement of a set of ranges. applyRoutingMode ties these together: it sorts route entries into
 * IPv4 and IPv6 ranges, keeps them or takes their complement by split mode, and writes the block
 * list over every AllowedIPs line of a configuration. acceptedRoute and isDomain judge typed
 * routes with the same parsers.
 */
#include "app/core/vpn/split_tunnel.h"

#include <QRegularExpression>

#include <algorithm>
#include <bit>
#include <charconv>
#include <set>

namespace kivo {

namespace {

// The top IPv4 address held in int64, so a cursor one past it (2^32) still fits during the
// complement walk.
constexpr int64_t kMaxIp4 = 0xFFFFFFFFLL;

// ASCII whitespace only; other Unicode spaces are not trimmed.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// -1 for a non-hex character; decimal callers also reject digits at or above their base.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses the prefix length after the first "/" (or gives `full` without one) and the address
// part before it.
bool splitPrefix(std::string_view text, int full, std::string_view* address, int* prefix) {
  size_t slash = text.find('/');
  if (slash == std::string_view::npos) {
    *address = text;
    *prefix = full;
    return true;
  }
  auto length = parseIntegerText(text.substr(slash + 1));
  if (!length || *length < 0 || *length > full) return false;
  *address = text.substr(0, slash);
  *prefix = static_cast<int>(*length);
  return true;
}

std::string ip6Cidr(const UInt128& value, int prefix) {
  return formatIpv6(value) + "/" + std::to_string(prefix);
}

// Labels of ASCII letters, digits and hyphens, each followed by a dot, then a last label of at
// least two ASCII letters; nothing before or after (\A…\z, so no trailing line break slips by).
const QRegularExpression& domainPattern() {
  static const QRegularExpression pattern(
      QRegularExpression::anchoredPattern(QStringLiteral("([a-zA-Z0-9-]+\\.)+[a-zA-Z]{2,}")));
  return pattern;
}

}  // namespace

std::string toString(SplitMode mode) {
  return mode == SplitMode::includeListed ? "SplitMode.includeListed" : "SplitMode.excludeListed";
}

// 128 for zero, so a zero start address is aligned to a block of any size.
int UInt128::countTrailingZeros() const {
  if (_lo != 0) return std::countr_zero(_lo);
  if (_hi != 0) return 64 + std::countr_zero(_hi);
  return 128;
}

// Number of significant bits, 0 for zero; 2^64 has width 65.
int UInt128::bitWidth() const {
  if (_hi != 0) return 64 + static_cast<int>(std::bit_width(_hi));
  return static_cast<int>(std::bit_width(_lo));
}

// Example: " 0x1F " gives 31 and "-7" gives -7, while "", "+" or "0x" give none. Octets and prefix
// lengths go through here, so blanks, a sign or a 0x form pass as long as the value is in range.
std::optional<int64_t> parseIntegerText(std::string_view text) {
  text = trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  // Saturate far above any octet or prefix length, so long digit strings stay out of range
  // without overflowing.
  constexpr int64_t kCap = int64_t{1} << 40;
  int64_t value = 0;
  for (char c : text) {
    int digit = hexDigit(c);
    if (digit < 0 || digit >= base) return std::nullopt;
    value = std::min(kCap, value * base + digit);
  }
  return negative ? -value : value;
}

std::optional<int64_t> _parseIp(std::string_view text) {
  int64_t value = 0;
  int parts = 0;
  size_t pos = 0;
  while (true) {
    size_t dot = text.find('.', pos);
    std::string_view part =
        text.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
    if (++parts > 4 || part.empty() || part.size() > 3) return std::nullopt;
    auto octet = parseIntegerText(part);
    if (!octet || *octet < 0 || *octet > 255) return std::nullopt;
    value = (value << 8) | *octet;
    if (dot == std::string_view::npos) break;
    pos = dot + 1;
  }
  if (parts != 4) return std::nullopt;
  return value;
}

std::optional<IpRange> parseCidrOrIp(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::nullopt;
  std::string_view address;
  int prefix = 0;
  if (!splitPrefix(text, 32, &address, &prefix)) return std::nullopt;
  auto ip = _parseIp(address);
  if (!ip) return std::nullopt;
  int64_t mask = prefix == 0 ? 0 : ((kMaxIp4 << (32 - prefix)) & kMaxIp4);
  int64_t start = *ip & mask;
  return IpRange{start, start | (~mask & kMaxIp4)};
}

std::optional<std::array<uint8_t, 16>> parseIpv6Address(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::vector<uint16_t> head, tail;
  bool compressed = false;
  std::vector<uint16_t>* groups = &head;
  size_t pos = 0;
  // A leading "::" starts in compressed mode with groups going to tail; a lone leading ":" is
  // invalid.
  if (text.substr(0, 2) == "::") {
    compressed = true;
    groups = &tail;
    pos = 2;
  } else if (text.front() == ':') {
    return std::nullopt;
  }
  while (pos < text.size()) {
    size_t colon = text.find(':', pos);
    std::string_view group =
        text.substr(pos, colon == std::string_view::npos ? std::string_view::npos : colon - pos);
    if (group.find('.') != std::string_view::npos) {
      // A dotted IPv4 part is only allowed as the last two groups.
      if (colon != std::string_view::npos) return std::nullopt;
      auto ip = _parseIp(group);
      if (!ip) return std::nullopt;
      // _parseIp would also take sign or 0x forms, so the embedded IPv4 part is limited to decimal
      // digits and dots here.
      for (char c : group) {
        if (c != '.' && (c < '0' || c > '9')) return std::nullopt;
      }
      groups->push_back(static_cast<uint16_t>(*ip >> 16));
      groups->push_back(static_cast<uint16_t>(*ip & 0xFFFF));
      pos = text.size();
      break;
    }
    if (group.empty() || group.size() > 4) return std::nullopt;
    uint16_t value = 0;
    for (char c : group) {
      int digit = hexDigit(c);
      if (digit < 0) return std::nullopt;
      value = static_cast<uint16_t>((value << 4) | digit);
    }
    groups->push_back(value);
    if (colon == std::string_view::npos) {
      pos = text.size();
      break;
    }
    pos = colon + 1;
    // A second ":" right after a group opens the single allowed "::", and the groups after it go
    // to tail.
    if (pos < text.size() && text[pos] == ':') {
      if (compressed) return std::nullopt;
      compressed = true;
      groups = &tail;
      ++pos;
    } else if (pos == text.size()) {
      return std::nullopt;  // a single trailing ":"
    }
  }
  size_t total = head.size() + tail.size();
  // With "::" at least one group must be left out, so at most 7 are written; without it there must
  // be exactly 8. Example: "2001:db8::1" has head 2001, db8 and tail 1, placed as groups 0, 1 and
  // 7; "::" alone is all zeros.
  if (compressed ? total > 7 : total != 8) return std::nullopt;
  std::array<uint8_t, 16> bytes{};
  auto put = [&bytes](size_t index, uint16_t value) {
    bytes[index * 2] = static_cast<uint8_t>(value >> 8);
    bytes[index * 2 + 1] = static_cast<uint8_t>(value & 0xFF);
  };
  for (size_t i = 0; i < head.size(); ++i) put(i, head[i]);
  for (size_t i = 0; i < tail.size(); ++i) put(8 - tail.size() + i, tail[i]);
  return bytes;
}

UInt128 _bytesToBigInt(const std::array<uint8_t, 16>& bytes) {
  UInt128 value;
  for (uint8_t b : bytes) value = (value << 8) | UInt128(b);
  return value;
}

std::optional<Ip6Range> parseV6CidrOrIp(std::string_view text) {
  text = trim(text);
  // Text without a colon is never read as IPv6, so a dotted IPv4 text cannot match here.
  if (text.empty() || text.find(':') == std::string_view::npos) return std::nullopt;
  std::string_view address;
  int prefix = 0;
  if (!splitPrefix(text, 128, &address, &prefix)) return std::nullopt;
  auto bytes = parseIpv6Address(address);
  if (!bytes) return std::nullopt;
  UInt128 value = _bytesToBigInt(*bytes);
  // Prefix 0 takes the empty mask directly; otherwise the top prefix bits are set, and the host
  // bits (_maxIp6 ^ mask) give the end. Example: "2001:db8::5/32" spans 2001:db8:: to
  // 2001:db8:ffff:ffff:ffff:ffff:ffff:ffff.
  UInt128 mask = prefix == 0 ? UInt128() : ((_maxIp6 << (128 - prefix)) & _maxIp6);
  UInt128 start = value & mask;
  return Ip6Range{start, start | (_maxIp6 ^ mask)};
}

bool isValidCidrOrIp(std::string_view text) { return parseCidrOrIp(text).has_value(); }

bool isValidV6CidrOrIp(std::string_view text) { return parseV6CidrOrIp(text).has_value(); }

std::string formatIpv4(int64_t value) {
  char text[16];
  char* end = text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    end = std::to_chars(end, text + sizeof text, (value >> shift) & 0xFF).ptr;
    if (shift > 0) *end++ = '.';
  }
  return std::string(text, end);
}

std::string formatIpv6(const std::array<uint8_t, 16>& bytes) {
  uint16_t groups[8];
  for (int i = 0; i < 8; ++i)
    groups[i] = static_cast<uint16_t>((bytes[i * 2] << 8) | bytes[i * 2 + 1]);

  // The mapped form is five zero groups followed by ffff; it prints as compressed groups plus a
  // dotted quad from the last four bytes, for example ::ffff:10.0.0.1.
  bool mapped =
      std::all_of(groups, groups + 5, [](uint16_t g) { return g == 0; }) && groups[5] == 0xFFFF;
  int shown = mapped ? 6 : 8;

  // Finds the longest run of zero groups; strict > keeps the first of equal runs, and a single
  // zero group prints as 0. Example: 2001:db8:0:0:1:0:0:1 prints as 2001:db8::1:0:0:1.
  int bestStart = -1, bestLength = 0;
  for (int i = 0; i < shown;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < shown && groups[j] == 0) ++j;
    if (j - i > bestLength) {
      bestStart = i;
      bestLength = j - i;
    }
    i = j;
  }
  if (bestLength < 2) bestStart = -1;

  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < shown; ++i) {
    if (i == bestStart) {
      out += "::";
      // After the jump out ends with ":", so the next group adds no separator; all zeros print as
      // "::".
      i += bestLength - 1;
      continue;
    }
    if (!out.empty() && out.back() != ':') out += ':';
    uint16_t g = groups[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      int digit = (g >> shift) & 0xF;
      // Leading zero digits are dropped, but a zero group still prints one "0".
      if (digit != 0 || started || shift == 0) {
        out += kHex[digit];
        started = true;
      }
    }
  }
  if (mapped) {
    if (out.back() != ':') out += ':';
    out += std::to_string(bytes[12]) + "." + std::to_string(bytes[13]) + "." +
           std::to_string(bytes[14]) + "." + std::to_string(bytes[15]);
  }
  return out;
}

std::string formatIpv6(const UInt128& value) {
  std::array<uint8_t, 16> bytes{};
  UInt128 v = value;
  for (int i = 15; i >= 0; --i) {
    // Takes the lowest byte first and fills from the end, so bytes[0] ends up as the top byte.
    bytes[i] = static_cast<uint8_t>((v & _byteMask).low());
    v = v >> 8;
  }
  return formatIpv6(bytes);
}

std::vector<std::string> _rangeToCidrs(int64_t first, int64_t last) {
  std::vector<std::string> out;
  int64_t a = first;
  while (a <= last) {
    // countr_zero of 0 is 64, so address 0 is given 32 directly: it aligns to any block.
    int align = a == 0 ? 32 : std::countr_zero(static_cast<uint64_t>(a));
    int fit = static_cast<int>(std::bit_width(static_cast<uint64_t>(last - a + 1))) - 1;
    int k = std::min({align, fit, 32});
    std::string cidr = formatIpv4(a);
    cidr += '/';
    cidr += std::to_string(32 - k);
    out.push_back(std::move(cidr));
    // a may reach 2^32 after the last block; int64 holds it and the loop ends.
    a += int64_t{1} << k;
  }
  return out;
}

std::vector<std::string> _rangeToCidrs6(const UInt128& first, const UInt128& last) {
  std::vector<std::string> out;
  if (last < first) return out;
  UInt128 a = first;
  while (true) {
    int align = a.countTrailingZeros();
    UInt128 span = last - a;  // size - 1; the size itself may be 2^128
    // A span of all ones means the whole space, whose size 2^128 cannot be formed, so fit is set
    // to 128 and the single block is ::/0.
    int fit = span == _maxIp6 ? 128 : (span + UInt128(1)).bitWidth() - 1;
    int k = std::min(align, fit);
    out.push_back(ip6Cidr(a, 128 - k));
    // A /0 block covers everything; there is no step of 2^128 to take.
    if (k == 128) break;
    UInt128 next = a + (UInt128(1) << k);
    // Stepping past the last address wraps to 0, or past `last` ends the walk.
    if (next == UInt128() || next > last) break;
    a = next;
  }
  return out;
}

std::vector<std::string> _normalizeCidrs(const std::vector<IpRange>& ranges) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto& range : ranges) {
    // Each range is split on its own; blocks are not merged across ranges, and only identical
    // block texts are dropped, in first-seen order.
    for (auto& text : _rangeToCidrs(range.start, range.end)) {
      if (seen.insert(text).second) out.push_back(std::move(text));
    }
  }
  return out;
}

std::vector<std::string> complementCidrs(const std::vector<IpRange>& ranges) {
  // Nothing listed means nothing is excluded, so the whole IPv4 space is returned.
  if (ranges.empty()) return {"0.0.0.0/0"};
  std::vector<IpRange> sorted = ranges;
  std::sort(sorted.begin(), sorted.end(),
            [](const IpRange& a, const IpRange& b) { return a.start < b.start; });
  std::vector<IpRange> merged;
  for (const auto& range : sorted) {
    if (!merged.empty() && merged.back().end + 1 >= range.start) {
      merged.back().end = std::max(merged.back().end, range.end);
    } else {
      merged.push_back(range);
    }
  }
  std::vector<std::string> out;
  int64_t cursor = 0;
  for (const auto& range : merged) {
    if (cursor > kMaxIp4) break;
    if (cursor < range.start) {
      auto gap = _rangeToCidrs(cursor, range.start - 1);
      out.insert(out.end(), gap.begin(), gap.end());
    }
    cursor = range.end + 1;
  }
  if (cursor <= kMaxIp4) {
    auto gap = _rangeToCidrs(cursor, kMaxIp4);
    out.insert(out.end(), gap.begin(), gap.end());
  }
  return out;
}

std::vector<std::string> complementV6Cidrs(const std::vector<Ip6Range>& ranges) {
  if (ranges.empty()) return {"::/0"};
  std::vector<Ip6Range> sorted = ranges;
  std::sort(sorted.begin(), sorted.end(),
            [](const Ip6Range& a, const Ip6Range& b) { return a.start < b.start; });
  std::vector<Ip6Range> merged;
  for (const auto& range : sorted) {
    // end + 1 >= start, written so that an end of _maxIp6 does not wrap.
    if (!merged.empty() &&
        (merged.back().end == _maxIp6 || merged.back().end + UInt128(1) >= range.start)) {
      merged.back().end = std::max(merged.back().end, range.end);
    } else {
      merged.push_back(range);
    }
  }
  std::vector<std::string> out;
  UInt128 cursor;
  // In 128 bits cursor cannot move past the top, so reaching the last address is recorded in this
  // flag instead.
  bool pastTop = false;
  for (const auto& range : merged) {
    if (pastTop) break;
    if (cursor < range.start) {
      auto gap = _rangeToCidrs6(cursor, range.start - UInt128(1));
      out.insert(out.end(), gap.begin(), gap.end());
    }
    if (range.end == _maxIp6) {
      pastTop = true;
    } else {
      cursor = range.end + UInt128(1);
    }
  }
  if (!pastTop) {
    auto gap = _rangeToCidrs6(cursor, _maxIp6);
    out.insert(out.end(), gap.begin(), gap.end());
  }
  return out;
}

// Every line whose text after leading blanks starts with "AllowedIPs" is replaced whole,
// indentation included, by one "AllowedIPs = a, b, …" line carrying the same list. Other lines are
// copied and the "\n" separators kept, and a configuration with no such line comes back unchanged.
// Lines are split at "\n" alone, so a "\r" stays with its line.
std::string _rewriteAllowedIps(const std::string& conf, const std::vector<std::string>& cidrs) {
  struct Line {
    size_t start, length;
    bool allowedIps;
  };
  std::vector<Line> lines;
  size_t replacedLength = 0;
  for (size_t pos = 0;;) {
    size_t lf = conf.find('\n', pos);
    size_t end = lf == std::string::npos ? conf.size() : lf;
    std::string_view line(conf.data() + pos, end - pos);
    size_t lead = 0;
    while (lead < line.size() && isBlank(line[lead])) ++lead;
    bool allowed = line.substr(lead).starts_with("AllowedIPs");
    lines.push_back({pos, end - pos, allowed});
    // The bytes of the dropped lines, so the reserve below is exact.
    if (allowed) replacedLength += line.size();
    if (lf == std::string::npos) break;
    pos = lf + 1;
  }
  size_t replacedCount = static_cast<size_t>(
      std::count_if(lines.begin(), lines.end(), [](const Line& l) { return l.allowedIps; }));
  if (replacedCount == 0) return conf;

  std::string replacement = "AllowedIPs = ";
  size_t listLength = 0;
  for (const auto& cidr : cidrs) listLength += cidr.size() + 2;
  replacement.reserve(replacement.size() + listLength);
  for (size_t i = 0; i < cidrs.size(); ++i) {
    if (i > 0) replacement += ", ";
    replacement += cidrs[i];
  }
  // One allocation: with thousands of blocks on every peer's line the text runs to megabytes.
  std::string out;
  out.reserve(conf.size() - replacedLength + replacedCount * replacement.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    if (lines[i].allowedIps) {
      out += replacement;
    } else {
      out.append(conf, lines[i].start, lines[i].length);
    }
  }
  return out;
}

std::string applyRoutingMode(const std::string& conf, SplitMode mode,
                             const std::vector<std::string>& entries) {
  std::vector<IpRange> v4;
  std::vector<Ip6Range> v6;
  // Entries that parse as neither IPv4 nor IPv6, such as host names, are skipped.
  for (const auto& entry : entries) {
    if (auto range = parseCidrOrIp(entry)) {
      v4.push_back(*range);
    } else if (auto range6 = parseV6CidrOrIp(entry)) {
      v6.push_back(*range6);
    }
  }
  std::vector<std::string> list;
  if (mode == SplitMode::excludeListed) {
    // With nothing listed the configuration stays as it is. Otherwise IPv4 gets its complement, or
    // the whole space when only IPv6 was listed, and IPv6 always gets its complement, which is
    // ::/0 when none was listed.
    if (v4.empty() && v6.empty()) return conf;
    list = v4.empty() ? std::vector<std::string>{"0.0.0.0/0"} : complementCidrs(v4);
    auto six = complementV6Cidrs(v6);
    list.insert(list.end(), six.begin(), six.end());
  } else {
    list = v4.empty() ? std::vector<std::string>{"0.0.0.0/32"} : _normalizeCidrs(v4);
  }
  return _rewriteAllowedIps(conf, list);
}

std::optional<std::string> acceptedRoute(const QString& typed) {
  // The result is the lowercased, trimmed text: " Site.ORG " gives "site.org", while "site"
  // without a dot matches nothing and gives none.
  const QString text = typed.trimmed().toLower();
  if (text.isEmpty()) return std::nullopt;
  const std::string route = text.toStdString();
  if (isValidCidrOrIp(route) || isValidV6CidrOrIp(route) || domainPattern().match(text).hasMatch())
    return route;
  return std::nullopt;
}

bool isDomain(const std::string& route) {
  // Anything that is not a valid address or CIDR counts as a domain; the domain pattern is not
  // applied here.
  return !isValidCidrOrIp(route) && !isValidV6CidrOrIp(route);
}

}  // namespace kivo
