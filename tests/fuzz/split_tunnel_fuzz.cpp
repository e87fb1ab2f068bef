// Split-tunnel parsing and rewriting on arbitrary input. Invariants: every block produced
// parses back, is aligned (its address has no host bits), and the blocks cover the range
// exactly, in order, without gaps or overlaps.
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/vpn/split_tunnel.h"

using namespace kivo;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string AddressOf(const std::string& block) { return block.substr(0, block.find('/')); }

// Each block must start right where the previous one ended, and its address text must equal that
// start. With no blocks the range must be empty; otherwise the last block ends exactly at last.
void CheckCover4(const std::vector<std::string>& blocks, int64_t first, int64_t last) {
  int64_t next = first;
  for (const auto& block : blocks) {
    auto range = parseCidrOrIp(block);
    Check(range.has_value());
    Check(AddressOf(block) == formatIpv4(range->start));
    Check(range->start == next && range->end >= range->start);
    next = range->end + 1;
  }
  Check(blocks.empty() ? first > last : next == last + 1);
}

// Also tracks wrap: after a block ending at _maxIp6, next overflows to zero, so no further block
// may follow and the range must end at _maxIp6.
void CheckCover6(const std::vector<std::string>& blocks, const UInt128& first,
                 const UInt128& last) {
  UInt128 next = first;
  bool wrapped = false;
  for (const auto& block : blocks) {
    Check(!wrapped);
    auto range = parseV6CidrOrIp(block);
    Check(range.has_value());
    Check(AddressOf(block) == formatIpv6(range->start));
    Check(range->start == next && range->end >= range->start);
    next = range->end + UInt128(1);
    wrapped = range->end == _maxIp6;
  }
  Check(blocks.empty() ? first > last : (wrapped ? last == _maxIp6 : next == last + UInt128(1)));
}

// Takes up to eight bytes in host byte order, zero-filling when fewer remain, and advances the
// cursor, so short inputs still give values.
uint64_t Take64(const uint8_t*& data, size_t& size) {
  uint64_t value = 0;
  const size_t n = size < 8 ? size : 8;
  std::memcpy(&value, data, n);
  data += n;
  size -= n;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint64_t a = Take64(data, size);
  // The low and high 32 bits become the two IPv4 ends, swapped into order; both fit in int64_t
  // without a sign.
  int64_t first = static_cast<int64_t>(a & 0xFFFFFFFF);
  int64_t last = static_cast<int64_t>(a >> 32);
  if (first > last) std::swap(first, last);
  CheckCover4(_rangeToCidrs(first, last), first, last);

  UInt128 first6(Take64(data, size), Take64(data, size));
  UInt128 last6(Take64(data, size), Take64(data, size));
  if (first6 > last6) std::swap(first6, last6);
  CheckCover6(_rangeToCidrs6(first6, last6), first6, last6);

  // The rest: one entry per line, and the same text as a configuration.
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> entries;
  std::vector<IpRange> ranges;
  std::vector<Ip6Range> ranges6;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    entries.push_back(line);
    if (auto r = parseCidrOrIp(line)) ranges.push_back(*r);
    if (auto r = parseV6CidrOrIp(line)) ranges6.push_back(*r);
    // isValidCidrOrIp must agree with whether parseCidrOrIp succeeds on every line.
    Check(isValidCidrOrIp(line) == parseCidrOrIp(line).has_value());
  }
  for (const auto& block : complementCidrs(ranges)) Check(parseCidrOrIp(block).has_value());
  for (const auto& block : complementV6Cidrs(ranges6)) Check(parseV6CidrOrIp(block).has_value());
  for (const auto& block : _normalizeCidrs(ranges)) Check(parseCidrOrIp(block).has_value());
  // The text is appended after a minimal configuration whose peer already routes everything, so
  // applyRoutingMode sees both; the bare text is also tried as a configuration.
  const std::string conf = "[Interface]\nPrivateKey = k\n\n[Peer]\nAllowedIPs = 0.0.0.0/0\n" + text;
  (void)applyRoutingMode(conf, SplitMode::includeListed, entries);
  (void)applyRoutingMode(conf, SplitMode::excludeListed, entries);
  (void)applyRoutingMode(text, SplitMode::excludeListed, entries);
  return 0;
}
