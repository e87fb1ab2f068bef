/*
 * Checks the split-tunnel code that rewrites a configuration's AllowedIPs lines: IPv4 and IPv6
 * parsing, RFC 5952 formatting, turning ranges into minimal CIDR blocks, the complement used when
 * listed networks are excluded, and validation of typed routes. Table tests pin worked outputs. A
 * seeded property test then checks that the complement plus the excluded ranges tile each address
 * space with no gap or overlap, and that included blocks cover exactly the listed networks. Span,
 * mergeSpans and expectTiling work on inclusive ranges over int64_t or UInt128, so a span that
 * follows another starts at its end plus one.
 */
#include "app/core/vpn/split_tunnel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <optional>
#include <random>

namespace kivo {
namespace {

// Full tunnel with lines before and after AllowedIPs, so tests can see that only that line
// changes.
const std::string kConf =
    "[Interface]\nPrivateKey = abc\nAddress = 10.8.0.2/32\n\n[Peer]\nPublicKey = xyz\n"
    "AllowedIPs = 0.0.0.0/0, ::/0\nEndpoint = 198.51.100.1:51820\n";

// Returns the first AllowedIPs line without its newline, or empty if there is none; when no
// newline follows, npos minus at still reaches the end.
std::string allowedLine(const std::string& conf) {
  size_t at = conf.find("AllowedIPs");
  if (at == std::string::npos) return "";
  return conf.substr(at, conf.find('\n', at) - at);
}

// Comma-space join, used only for trace labels.
std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

struct RoutingCase {
  SplitMode mode;
  std::vector<std::string> entries;
  std::string line;  // empty: the configuration must come back unchanged
};

TEST(ApplyRoutingMode, WorkedExamplesAndEdgeCases) {
  const std::vector<RoutingCase> cases = {
      {SplitMode::excludeListed,
       {"10.0.0.0/8"},
       "AllowedIPs = 0.0.0.0/5, 8.0.0.0/7, 11.0.0.0/8, 12.0.0.0/6, 16.0.0.0/4, 32.0.0.0/3, "
       "64.0.0.0/2, 128.0.0.0/1, ::/0"},
      {SplitMode::excludeListed, {"::/1"}, "AllowedIPs = 0.0.0.0/0, 8000::/1"},
      {SplitMode::excludeListed, {}, ""},
      {SplitMode::excludeListed, {"example", "1.2.3", "[::1]", ""}, ""},
      {SplitMode::includeListed,
       {"192.0.2.7", "10.1.2.3/8", "192.0.2.7/32", "2001:db8::/32"},
       "AllowedIPs = 192.0.2.7/32, 10.0.0.0/8"},
      {SplitMode::includeListed, {}, "AllowedIPs = 0.0.0.0/32"},
      {SplitMode::includeListed, {"2001:db8::/32"}, "AllowedIPs = 0.0.0.0/32"},
      {SplitMode::excludeListed, {"0.0.0.0/0"}, "AllowedIPs = ::/0"},
      {SplitMode::excludeListed, {"0.0.0.0/0", "::/0"}, "AllowedIPs = "},
      // Two halves that touch leave the same holes as the /24 they make up.
      {SplitMode::excludeListed,
       {"10.0.0.0/25", "10.0.0.128/25"},
       "AllowedIPs = 0.0.0.0/5, 8.0.0.0/7, 10.0.1.0/24, 10.0.2.0/23, 10.0.4.0/22, 10.0.8.0/21, "
       "10.0.16.0/20, 10.0.32.0/19, 10.0.64.0/18, 10.0.128.0/17, 10.1.0.0/16, 10.2.0.0/15, "
       "10.4.0.0/14, 10.8.0.0/13, 10.16.0.0/12, 10.32.0.0/11, 10.64.0.0/10, 10.128.0.0/9, "
       "11.0.0.0/8, 12.0.0.0/6, 16.0.0.0/4, 32.0.0.0/3, 64.0.0.0/2, 128.0.0.0/1, ::/0"},
      // One address just below a /24 joins it into a single hole, 192.0.2.255-192.0.3.255.
      {SplitMode::excludeListed,
       {"192.0.3.0/24", "192.0.2.255"},
       "AllowedIPs = 0.0.0.0/1, 128.0.0.0/2, 192.0.0.0/23, 192.0.2.0/25, 192.0.2.128/26, "
       "192.0.2.192/27, 192.0.2.224/28, 192.0.2.240/29, 192.0.2.248/30, 192.0.2.252/31, "
       "192.0.2.254/32, 192.0.4.0/22, 192.0.8.0/21, 192.0.16.0/20, 192.0.32.0/19, "
       "192.0.64.0/18, 192.0.128.0/17, 192.1.0.0/16, 192.2.0.0/15, 192.4.0.0/14, 192.8.0.0/13, "
       "192.16.0.0/12, 192.32.0.0/11, 192.64.0.0/10, 192.128.0.0/9, 193.0.0.0/8, 194.0.0.0/7, "
       "196.0.0.0/6, 200.0.0.0/5, 208.0.0.0/4, 224.0.0.0/3, ::/0"},
      {SplitMode::includeListed, {"10.0.0.0/8", "10.9.9.9/8"}, "AllowedIPs = 10.0.0.0/8"},
      {SplitMode::includeListed,
       {"10.0.0.0/8", "10.0.0.0/16"},
       "AllowedIPs = 10.0.0.0/8, 10.0.0.0/16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toString(c.mode) + " " + join(c.entries));
    // When a line is expected, the text before AllowedIPs must be untouched as well; text after it
    // is not compared.
    std::string out = applyRoutingMode(kConf, c.mode, c.entries);
    if (c.line.empty()) {
      EXPECT_EQ(out, kConf);
    } else {
      EXPECT_EQ(allowedLine(out), c.line);
      EXPECT_EQ(out.substr(0, out.find("AllowedIPs")), kConf.substr(0, kConf.find("AllowedIPs")));
    }
  }
}

TEST(ApplyRoutingMode, ExcludingDocumentationPrefixGivesThirtyTwoV6Blocks) {
  // The complement of an aligned /32 is exactly 32 blocks, one per prefix length from 1 to 32,
  // ascending from ::/3 below the hole to 8000::/1 above it, with IPv4 left whole.
  std::string line =
      allowedLine(applyRoutingMode(kConf, SplitMode::excludeListed, {"2001:db8::/32"}));
  const std::string prefix = "AllowedIPs = 0.0.0.0/0, ";
  ASSERT_TRUE(line.starts_with(prefix));
  std::vector<std::string> blocks;
  std::string rest = line.substr(prefix.size());
  // Splits on comma-space; the loop stops after the last block, when no separator remains.
  for (size_t pos = 0; pos <= rest.size();) {
    size_t comma = rest.find(", ", pos);
    blocks.push_back(
        rest.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
    if (comma == std::string::npos) break;
    pos = comma + 2;
  }
  ASSERT_EQ(blocks.size(), 32u);
  EXPECT_EQ(blocks[0], "::/3");
  EXPECT_EQ(blocks[1], "2000::/16");
  EXPECT_EQ(blocks[2], "2001::/21");
  EXPECT_NE(std::find(blocks.begin(), blocks.end(), "2001:db9::/32"), blocks.end());
  EXPECT_EQ(blocks[30], "4000::/2");
  EXPECT_EQ(blocks[31], "8000::/1");
}

TEST(RewriteAllowedIps, LinesAndLineEndings) {
  const std::vector<std::string> list = {"10.0.0.0/8"};
  // The rewritten line loses its indent, uses " = " and ends with a bare newline even after CRLF
  // input, while other lines keep their own endings.
  EXPECT_EQ(_rewriteAllowedIps("[Peer]\r\n  AllowedIPs=1.1.1.1/32\r\nEndpoint = x\r\n", list),
            "[Peer]\r\nAllowedIPs = 10.0.0.0/8\nEndpoint = x\r\n");
  // Every AllowedIPs line in every peer is replaced, a tab indent is accepted, and a last line
  // without a newline stays without one.
  EXPECT_EQ(_rewriteAllowedIps("[Peer]\nAllowedIPs = a\n[Peer]\n\tAllowedIPs = b", list),
            "[Peer]\nAllowedIPs = 10.0.0.0/8\n[Peer]\nAllowedIPs = 10.0.0.0/8");
  // Neither a lower-case key nor a commented-out line counts as an AllowedIPs line, so with
  // nothing to rewrite both modes return the input unchanged.
  const std::string noLine = "[Peer]\nallowedips = x\n# AllowedIPs = y\n";
  EXPECT_EQ(_rewriteAllowedIps(noLine, list), noLine);
  EXPECT_EQ(applyRoutingMode(noLine, SplitMode::includeListed, {"10.0.0.0/8"}), noLine);
  EXPECT_EQ(applyRoutingMode(noLine, SplitMode::excludeListed, {"10.0.0.0/8"}), noLine);
}

TEST(Parsers, Ipv4) {
  struct Case {
    std::string text;
    std::optional<IpRange> range;
  };
  const std::vector<Case> cases = {
      {"192.0.2.7", IpRange{0xC0000207, 0xC0000207}},
      {"  10.0.0.1\t", IpRange{0x0A000001, 0x0A000001}},
      {"10.1.2.3/8", IpRange{0x0A000000, 0x0AFFFFFF}},
      {"0.0.0.0/0", IpRange{0, 0xFFFFFFFF}},
      {"0xA.+1.-0.0x1/0x18", IpRange{0x0A010000, 0x0A0100FF}},
      {"255.255.255.255/32", IpRange{0xFFFFFFFF, 0xFFFFFFFF}},
      {"256.1.1.1", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"1.2.3.4.", std::nullopt},
      {"01234.1.1.1", std::nullopt},
      {"1.2.3.4/33", std::nullopt},
      {"1.2.3.4/-1", std::nullopt},
      {"1.2.3.4/", std::nullopt},
      {"1.2.3.4/x", std::nullopt},
      {"1.2.3.4/1 6", std::nullopt},
      {"1.2.3.4/99999999999999999999", std::nullopt},
      {"-1.2.3.4", std::nullopt},
      {"1..3.4", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"::1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseCidrOrIp(c.text), c.range);
    // The validity check must agree with the parser on every input.
    EXPECT_EQ(isValidCidrOrIp(c.text), c.range.has_value());
  }
}

TEST(Parsers, Ipv6) {
  struct Case {
    std::string text;
    bool valid;
    std::string start;  // canonical text of the range start
    int prefix;
  };
  // Accepted: surrounding spaces, upper-case hex, an IPv4 tail in the last 32 bits and prefixes up
  // to 128. Rejected: brackets, zone suffixes, IPv4 text, wrong group counts, a :: standing for no
  // group, two ::, stray edge colons, groups over four hex digits and a missing prefix.
  const std::vector<Case> cases = {
      {"::1", true, "::1", 128},
      {"2001:db8::/48", true, "2001:db8::", 48},
      {" 2001:DB8:0:0:1:0:0:1 ", true, "2001:db8::1:0:0:1", 128},
      {"::ffff:192.0.2.1", true, "::ffff:192.0.2.1", 128},
      {"2001:db8:aaaa:bbbb:cccc:dddd:eeee:ffff/64", true, "2001:db8:aaaa:bbbb::", 64},
      {"::/0", true, "::", 0},
      {"1::", true, "1::", 128},
      {"1:2:3:4:5:6:1.2.3.4", true, "1:2:3:4:5:6:102:304", 128},
      {"2001:0db8:0000:0000:0001:0000:0000:0000", true, "2001:db8:0:0:1::", 128},
      {"2001:db8::/129", false, "", 0},
      {"[::1]", false, "", 0},
      {"fe80::1%eth0", false, "", 0},
      {"192.0.2.1", false, "", 0},
      {"1:2:3:4:5:6:7", false, "", 0},
      {"1:2:3:4:5:6:7:8:9", false, "", 0},
      {"1:2:3:4::5:6:7:8", false, "", 0},
      {"1::2::3", false, "", 0},
      {":1::2", false, "", 0},
      {"1::2:", false, "", 0},
      {":::", false, "", 0},
      {"12345::", false, "", 0},
      {"g::", false, "", 0},
      {"::1.2.3.4:1", false, "", 0},
      {"::1.2.3", false, "", 0},
      {"::/", false, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto range = parseV6CidrOrIp(c.text);
    ASSERT_EQ(range.has_value(), c.valid);
    EXPECT_EQ(isValidV6CidrOrIp(c.text), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(formatIpv6(range->start), c.start);
    // The range size must be 2 to the power of the host bits, so a /48 spans 2^80 addresses.
    EXPECT_EQ(range->end - range->start + UInt128(1), UInt128(1) << (128 - c.prefix));
  }
}

TEST(Format, Rfc5952) {
  struct Case {
    std::string in, out;
  };
  // Runs of two or more zero groups compress, hex is lower-cased, and the ::ffff: prefix prints
  // its tail as dotted IPv4 while ::fffe: does not.
  const std::vector<Case> cases = {
      {"::", "::"},
      {"0:0:0:0:0:0:0:1", "::1"},
      {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},  // a single zero group stays
      {"2001:0:0:1:0:0:0:1", "2001:0:0:1::1"},           // the longer run wins
      {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},     // the first of equal runs
      {"ABCD:EF01:0:0:0:0:0:0", "abcd:ef01::"},
      {"::ffff:c000:201", "::ffff:192.0.2.1"},
      {"::ffff:0:0", "::ffff:0.0.0.0"},
      {"::fffe:c000:201", "::fffe:c000:201"},
  };
  for (const auto& c : cases) {
    auto bytes = parseIpv6Address(c.in);
    ASSERT_TRUE(bytes) << c.in;
    EXPECT_EQ(formatIpv6(*bytes), c.out);
  }
}

TEST(RangeToCidrs, MinimalBlocks) {
  EXPECT_EQ(_rangeToCidrs(0x0A000001, 0x0A000006),
            (std::vector<std::string>{"10.0.0.1/32", "10.0.0.2/31", "10.0.0.4/31", "10.0.0.6/32"}));
  EXPECT_EQ(_rangeToCidrs(0, 0xFFFFFFFF), (std::vector<std::string>{"0.0.0.0/0"}));
  EXPECT_EQ(_rangeToCidrs(0xFFFFFFFF, 0xFFFFFFFF),
            (std::vector<std::string>{"255.255.255.255/32"}));
  EXPECT_EQ(_rangeToCidrs6(UInt128(), _maxIp6), (std::vector<std::string>{"::/0"}));
  EXPECT_EQ(_rangeToCidrs6(_maxIp6, _maxIp6),
            (std::vector<std::string>{"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff/128"}));
  EXPECT_EQ(_rangeToCidrs6(UInt128(1), UInt128(6)),
            (std::vector<std::string>{"::1/128", "::2/127", "::4/127", "::6/128"}));
  // Sixteen bytes are read big-endian into the high and low 64-bit halves.
  EXPECT_EQ(_bytesToBigInt({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}),
            UInt128(0x20010db800000000ULL, 1));
}

TEST(SplitModeText, Names) {
  EXPECT_EQ(toString(SplitMode::includeListed), "SplitMode.includeListed");
  EXPECT_EQ(toString(SplitMode::excludeListed), "SplitMode.excludeListed");
}

// Random inputs: the emitted blocks are canonical and aligned, the complement and the excluded
// ranges tile the whole space, and the included blocks cover exactly the listed networks.
template <typename Value>
struct Span {
  // Both ends are inclusive.
  Value start, end;
};

// Sorts by start and merges spans that overlap or touch; the subtraction is only reached when the
// start lies past the current end, so it cannot underflow.
template <typename Value>
std::vector<Span<Value>> mergeSpans(std::vector<Span<Value>> spans) {
  std::sort(spans.begin(), spans.end(), [](auto& a, auto& b) { return a.start < b.start; });
  std::vector<Span<Value>> merged;
  for (const auto& s : spans) {
    if (!merged.empty() &&
        (s.start <= merged.back().end || s.start - merged.back().end == Value(1))) {
      merged.back().end = std::max(merged.back().end, s.end);
    } else {
      merged.push_back(s);
    }
  }
  return merged;
}

// Adds the merged excluded spans to the emitted blocks; sorted, they must run from 0 to top with
// each start one past the previous end, so any gap, overlap or block reaching into a hole fails.
template <typename Value>
void expectTiling(std::vector<Span<Value>> blocks, const std::vector<Span<Value>>& excluded,
                  Value top) {
  auto holes = mergeSpans(excluded);
  blocks.insert(blocks.end(), holes.begin(), holes.end());
  std::sort(blocks.begin(), blocks.end(), [](auto& a, auto& b) { return a.start < b.start; });
  ASSERT_FALSE(blocks.empty());
  EXPECT_EQ(blocks.front().start, Value(0));
  for (size_t i = 1; i < blocks.size(); ++i) {
    ASSERT_EQ(blocks[i].start, blocks[i - 1].end + Value(1)) << "gap or overlap at block " << i;
  }
  EXPECT_EQ(blocks.back().end, top);
}

// Parses an emitted block back and checks its text is canonical: a /24 spans 256 addresses,
// bit_width 9 minus 1 gives 8 host bits, and an unaligned start would format differently after
// parsing clears its host bits.
Span<int64_t> canonicalV4(const std::string& cidr) {
  auto range = parseCidrOrIp(cidr);
  EXPECT_TRUE(range) << cidr;
  if (!range) return {0, 0};
  int width = std::bit_width(static_cast<uint64_t>(range->end - range->start + 1)) - 1;
  EXPECT_EQ(formatIpv4(range->start) + "/" + std::to_string(32 - width), cidr);
  return {range->start, range->end};
}

Span<UInt128> canonicalV6(const std::string& cidr) {
  auto range = parseV6CidrOrIp(cidr);
  EXPECT_TRUE(range) << cidr;
  if (!range) return {};
  UInt128 span = range->end - range->start;
  // A full span would overflow when one is added, so it is given width 128 directly.
  int width = span == _maxIp6 ? 128 : (span + UInt128(1)).bitWidth() - 1;
  EXPECT_EQ(formatIpv6(range->start) + "/" + std::to_string(128 - width), cidr);
  return {range->start, range->end};
}

TEST(SplitProperty, RandomRanges) {
  // A fixed seed keeps any failure reproducible.
  std::mt19937_64 rng(20261215);
  for (int round = 0; round < 300; ++round) {
    int count = static_cast<int>(rng() % 12);
    std::vector<IpRange> v4;
    std::vector<Ip6Range> v6;
    std::vector<Span<int64_t>> v4Spans;
    std::vector<Span<UInt128>> v6Spans;
    // Addresses drawn near a few bases so ranges touch, nest and overlap.
    const uint32_t bases[] = {0, 0x0A000000, 0x0A000080, 0xC0000200, 0xFFFFFF00};
    for (int i = 0; i < count; ++i) {
      // Offsets up to 512 from the bases cross block edges so ranges touch, nest and overlap;
      // prefixes under 8 move up by 16 in three draws of four so most ranges stay small.
      uint32_t address = bases[rng() % 5] + static_cast<uint32_t>(rng() % 512);
      int prefix = static_cast<int>(rng() % 33);
      if (prefix < 8 && rng() % 4 != 0) prefix += 16;
      auto range = parseCidrOrIp(formatIpv4(address) + "/" + std::to_string(prefix));
      ASSERT_TRUE(range);
      v4.push_back(*range);
      v4Spans.push_back({range->start, range->end});

      // The high half is the 2001:db8 half, zero or all ones, and the low half small or random, so
      // IPv6 ranges cluster too.
      UInt128 value(rng() % 2 ? 0x20010db800000000ULL : (rng() % 3 ? 0 : ~uint64_t{0}),
                    rng() % 2 ? rng() % 1024 : rng());
      int prefix6 = static_cast<int>(rng() % 129);
      auto range6 = parseV6CidrOrIp(formatIpv6(value) + "/" + std::to_string(prefix6));
      ASSERT_TRUE(range6);
      v6.push_back(*range6);
      v6Spans.push_back({range6->start, range6->end});
    }

    std::vector<Span<int64_t>> out4;
    for (const auto& cidr : complementCidrs(v4)) out4.push_back(canonicalV4(cidr));
    std::vector<Span<UInt128>> out6;
    for (const auto& cidr : complementV6Cidrs(v6)) out6.push_back(canonicalV6(cidr));
    expectTiling(out4, v4Spans, int64_t{0xFFFFFFFF});
    expectTiling(out6, v6Spans, _maxIp6);

    // After merging, the included blocks must cover exactly the input ranges, and no block text
    // may repeat.
    auto included = _normalizeCidrs(v4);
    std::vector<Span<int64_t>> in4;
    for (const auto& cidr : included) in4.push_back(canonicalV4(cidr));
    auto wanted = mergeSpans(v4Spans);
    auto got = mergeSpans(in4);
    ASSERT_EQ(got.size(), wanted.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].start, wanted[i].start);
      EXPECT_EQ(got[i].end, wanted[i].end);
    }
    std::vector<std::string> unique = included;
    std::sort(unique.begin(), unique.end());
    EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end());
  }
}

struct RouteCase {
  const char* typed;
  std::optional<std::string> stored;
};

TEST(SplitRoutes, AcceptsAddressesCidrsAndAsciiDomainsOnly) {
  // A route is an IPv4 or IPv6 address or CIDR stored in canonical lower-case form, or a
  // lower-cased ASCII domain of at least two labels whose last label has no digit and no trailing
  // dot; underscores, non-ASCII letters, inner spaces and blank input are refused.
  const RouteCase cases[] = {
      {"8.8.8.8", "8.8.8.8"},
      {"77.88.55.0/24", "77.88.55.0/24"},
      {"2001:db8::1", "2001:db8::1"},
      {"2001:DB8::/32", "2001:db8::/32"},
      {"  Example.COM  ", "example.com"},
      {"api.sub-domain.example.ru", "api.sub-domain.example.ru"},
      {"10.0.0.0/8\t", "10.0.0.0/8"},
      {"localhost", std::nullopt},     // one label, no dot
      {"example.r1", std::nullopt},    // a digit in the last label
      {"example.com.", std::nullopt},  // trailing dot
      {"my_host.example.com", std::nullopt},
      {"пример.рф", std::nullopt},  // letters outside ASCII
      {"example.рф", std::nullopt},
      {"10.0.0.0/33", std::nullopt},  // IPv4 prefix over 32
      {"2001:db8::/129", std::nullopt},
      {"8.8.8.8 9.9.9.9", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(acceptedRoute(QString::fromUtf8(c.typed)), c.stored) << c.typed;
  }
  // isDomain is false for address and CIDR text.
  EXPECT_TRUE(isDomain("example.com"));
  EXPECT_FALSE(isDomain("77.88.55.0/24"));
  EXPECT_FALSE(isDomain("2001:db8::1"));
}

}  // namespace
}  // namespace kivo
