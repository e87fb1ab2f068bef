/*
 * Tests the tunnel configuration text helpers: StripIpv6FromConf rewriting each line and reporting
 * whether it dropped anything, EndpointHostFromConf and DnsValueFromConf reading one value,
 * InsertMtuIfMissing and FormatHostError. Each parameterized case carries a name that the final
 * lambda of its suite turns into the test name, and PrintTo keeps that name in failure output.
 */
#include "host/tunnel/conf_text.h"

#include <gtest/gtest.h>

#include <ostream>

#include "host/tunnel/host_error.h"

namespace kivo {
namespace {

// in is the configuration text, out the expected rewrite (every kept line ends in "\n", CR
// removed), and dropped whether an IPv6 piece was removed; an empty DNS line vanishing does not
// count.
struct StripCase {
  const char* name;
  const char* in;
  const char* out;
  bool dropped;
};

// Keeps the case name, not a byte dump, in test listings.
void PrintTo(const StripCase& c, std::ostream* os) { *os << c.name; }

class StripIpv6Test : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripIpv6Test, RewritesLines) {
  // Starting the flag at the opposite of the expected value proves the function writes it in every
  // case, instead of passing because it was left untouched.
  bool dropped = !GetParam().dropped;
  EXPECT_EQ(StripIpv6FromConf(GetParam().in, &dropped), GetParam().out);
  EXPECT_EQ(dropped, GetParam().dropped);
}

// The cases show the rewrite rules. A candidate key needs an exact name in any case and an "=".
// The value after "=" is rejoined as trimmed, comma-separated pieces with one space after "=".
// Empty pieces and text after "#" are dropped. Lines that are not candidates pass through
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripIpv6Test,
    ::testing::Values(
        StripCase{"AddressKeepsIpv4", "Address = 10.0.0.2/32, fd00::2/128",
                  "Address = 10.0.0.2/32\n", true},
        StripCase{"Ipv6OnlyDnsDisappears", "[Interface]\nDNS = 2606:4700::1111\nMTU = 1280\n",
                  "[Interface]\nMTU = 1280\n", true},
        StripCase{"NoBlanksGainOne", "AllowedIPs=0.0.0.0/0,::/0", "AllowedIPs= 0.0.0.0/0\n", true},
        StripCase{"EmptyDnsDisappearsSilently", "DNS =\nPrivateKey = abc", "PrivateKey = abc\n",
                  false},
        StripCase{"CrLfBecomesLf", "[Interface]\r\nAddress = 10.0.0.2/32\r\n\r\n",
                  "[Interface]\nAddress = 10.0.0.2/32\n\n", false},
        StripCase{"PiecesTrimmedAndEmptySkipped", "\tDNS = 1.1.1.1 ,, \t8.8.8.8 ",
                  "\tDNS = 1.1.1.1, 8.8.8.8\n", false},
        StripCase{"LongerWordIsNoCandidate", "AddressX = a, b:c", "AddressX = a, b:c\n", false},
        StripCase{"CandidateWithoutEqualsUnchanged", "DNS 1.1.1.1 ::1", "DNS 1.1.1.1 ::1\n", false},
        // Read as the tunnel library reads them: keys in any case, comments cut off first.
        StripCase{"KeysInAnyCase", "dns = ::1\naDDRESS = 10.0.0.2/32, fd00::2\nEndpoint = [::1]:1",
                  "aDDRESS = 10.0.0.2/32\nEndpoint = [::1]:1\n", true},
        StripCase{"CommentWithColonIsNoEntry", "DNS = 10.8.0.1 #:,127.0.0.1", "DNS = 10.8.0.1\n",
                  false},
        StripCase{"CommentWithCommaIsNoEntry", "DNS = 10.8.0.1 #,127.0.0.1", "DNS = 10.8.0.1\n",
                  false},
        StripCase{"CommentAfterTab", "DNS\t=\t10.8.0.1\t#\t::1, 127.0.0.1", "DNS\t= 10.8.0.1\n",
                  false},
        StripCase{"CommentOnlyIpv6", "Address = 10.0.0.2/32 # fd00::2", "Address = 10.0.0.2/32\n",
                  false},
        StripCase{"CommentedOutLineUntouched", "# DNS = ::1", "# DNS = ::1\n", false},
        StripCase{"BlankLineKept", "  \t", "  \t\n", false}, StripCase{"Empty", "", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// endpoint is the host without its port, with brackets kept for IPv6, and dns is the raw value;
// both are "" when no line matches.
struct ReaderCase {
  const char* name;
  const char* conf;
  const char* endpoint;
  const char* dns;
};

// Keeps the case name, not a byte dump, in test listings.
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

class ConfReaderTest : public ::testing::TestWithParam<ReaderCase> {};

// Per the cases, each reader takes the first line whose key matches in any case and that has an
// "=". The value is trimmed, including Unicode spaces, and cut at "#".
TEST_P(ConfReaderTest, ReadsFirstLine) {
  EXPECT_EQ(EndpointHostFromConf(GetParam().conf), GetParam().endpoint);
  EXPECT_EQ(DnsValueFromConf(GetParam().conf), GetParam().dns);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfReaderTest,
    ::testing::Values(
        ReaderCase{"Ipv4AndPort", "DNS = 1.1.1.1, 8.8.8.8\r\nEndpoint = 203.0.113.7:51820\r\n",
                   "203.0.113.7", "1.1.1.1, 8.8.8.8"},
        ReaderCase{"BracketedIpv6", "Endpoint = [2001:db8::1]:51820", "[2001:db8::1]", ""},
        ReaderCase{"HostName", "Endpoint=vpn.example.net:443", "vpn.example.net", ""},
        ReaderCase{"NoPort", "Endpoint = 198.51.100.2", "198.51.100.2", ""},
        ReaderCase{"LineWithoutEqualsPassedOver",
                   "Endpoint 1.2.3.4\nEndpoint = 5.6.7.8:1\nDNS\nDNS = 9.9.9.9", "5.6.7.8",
                   "9.9.9.9"},
        ReaderCase{"LongerDnsWordIgnored", "DNSSEC = on\nDNS\t= 1.0.0.1", "", "1.0.0.1"},
        ReaderCase{"EmptyValues", "Endpoint =   \nDNS =", "", ""},
        ReaderCase{"CommentsCutKeysInAnyCase",
                   "# DNS = 127.0.0.1\ndns = 10.8.0.1 #,127.0.0.1\nendPOINT = 1.2.3.4:5 # :x",
                   "1.2.3.4", "10.8.0.1"},
        ReaderCase{"UnicodeSpaceTrimmed",
                   "DNS = \xC2\xA0"
                   "9.9.9.9\xE3\x80\x80\v",
                   "", "9.9.9.9"},
        ReaderCase{"Nothing", "[Peer]\nAllowedIPs = 0.0.0.0/0", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// MTU = 1280 goes right after the first uncommented [Interface] line, in any case. A line break
// must follow that line, and no "MTU" may appear anywhere, even in a comment, as the third check
// shows.
TEST(InsertMtuTest, AddsOnlyWhenNoMtuAnywhere) {
  EXPECT_EQ(InsertMtuIfMissing("[Interface]\nAddress = a\n"),
            "[Interface]\nMTU = 1280\nAddress = a\n");
  EXPECT_EQ(InsertMtuIfMissing("[Interface]\nMTU = 1420\n"), "[Interface]\nMTU = 1420\n");
  EXPECT_EQ(InsertMtuIfMissing("# no MTUs here\n[Interface]\n"), "# no MTUs here\n[Interface]\n");
  EXPECT_EQ(InsertMtuIfMissing("[Interface]"), "[Interface]");
  EXPECT_EQ(InsertMtuIfMissing("[Peer]\n"), "[Peer]\n");
  // After the section line, never after the same words in a comment.
  EXPECT_EQ(InsertMtuIfMissing("# [Interface] first\n[interface]\nAddress = a\n"),
            "# [Interface] first\n[interface]\nMTU = 1280\nAddress = a\n");
  EXPECT_EQ(InsertMtuIfMissing("[Peer]\n# [Interface]\n"), "[Peer]\n# [Interface]\n");
  EXPECT_EQ(InsertMtuIfMissing(""), "");
}

// The code is printed as unsigned decimal after a colon, so 0xFFFFFFFF reads 4294967295, not -1.
TEST(FormatHostErrorTest, PrintsUnsigned) {
  EXPECT_EQ(FormatHostError("scm_open_failed", 5), "scm_open_failed:5");
  EXPECT_EQ(FormatHostError("start_service_failed", 0xFFFFFFFFu),
            "start_service_failed:4294967295");
}

}  // namespace
}  // namespace kivo
