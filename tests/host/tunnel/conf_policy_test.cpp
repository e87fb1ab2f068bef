/*
 * Checks ConfRefusal, which returns an empty string for conf text it accepts and otherwise a short
 * description of what it refused. The plain tests show what must pass: served confs, empty text,
 * relaxed spelling and multi-megabyte lines. Two parameterised suites pair crafted texts with the
 * exact refusal text; the second also passes a LoopbackEndpoints mode, which decides how loopback
 * Endpoint hosts are treated. Each case's name serves as its test name and as its printed form.
 */
#include "host/tunnel/conf_policy.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace kivo {
namespace {

// What the backend hands out (both families, obfuscation keys, CR LF from some servers).
constexpr char kServed[] =
    "[Interface]\r\nPrivateKey = cHJpdmF0ZQ==\r\nAddress = 10.8.0.2/32, fd00::2/128\r\n"
    "DNS = 1.1.1.1, 2606:4700:4700::1111\r\nMTU = 1280\r\nListenPort = 51820\r\n"
    "Jc = 4\r\nJmin = 40\r\nJmax = 70\r\nS1 = 0\r\nS2 = 0\r\nH1 = 1\r\nH2 = 2\r\nH3 = 3\r\n"
    "H4 = 4\r\n\r\n# first server\r\n[Peer]\r\nPublicKey = cHVibGlj\r\nPresharedKey = cHNr\r\n"
    "AllowedIPs = 0.0.0.0/0, ::/0\r\nEndpoint = vpn.example.net:51820\r\n"
    "PersistentKeepalive = 25\r\n[Peer]\r\nPublicKey = b3RoZXI=\r\nAllowedIPs = 10.0.0.0/8\r\n";

TEST(ConfPolicyTest, AcceptsWhatServersAndTheSplitRewriteProduce) {
  // The full served text, with CR LF line ends, several peers and the extra interface keys, must
  // pass unchanged.
  EXPECT_EQ(ConfRefusal(kServed), "");
  // Empty text is accepted, not refused.
  EXPECT_EQ(ConfRefusal(""), "");
  // Names in any case, blanks around them, trailing comments, search domains beside servers.
  EXPECT_EQ(ConfRefusal("[interface]\n  dns=9.9.9.9, corp.example # office\n[PEER]\n"
                        "allowedips = 1.0.0.0/8"),
            "");
  // A split rewrite runs to megabytes on one line.
  std::string big = "[Interface]\nPrivateKey = k\n[Peer]\nAllowedIPs = ";
  while (big.size() < (4u << 20)) big += "203.0.113.0/24, ";
  big += "198.51.100.0/24\n";
  EXPECT_EQ(ConfRefusal(big), "");
}

// RefusalCase: name for listings, conf text, and the expected refusal text; an empty refusal would
// mean acceptance.
struct RefusalCase {
  const char* name;
  std::string text;
  const char* refusal;
};

// Keeps the case name, not a byte dump, in test listings.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class ConfRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ConfRefusalTest, NamesWhatWasRefused) {
  // GetParam() returns the current RefusalCase.
  EXPECT_EQ(ConfRefusal(GetParam().text), GetParam().refusal);
}

// InInterface: puts the given line third, inside an interface that already has a key and before
// one peer.
std::string InInterface(const std::string& line) {
  return "[Interface]\nPrivateKey = k\n" + line + "\n[Peer]\nPublicKey = p\n";
}

// The refusal quotes a key as written (for example "predown"). Control characters are shown as
// '?', so "Evil\x1b[2J" becomes "Evil?[2J". Oversized text is kMaxConfBytes plus the 12 bytes of
// "[Interface]\n".
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfRefusalTest,
    ::testing::Values(
        RefusalCase{"PreUp", InInterface("PreUp = calc.exe"), "key PreUp"},
        RefusalCase{"PostUp", InInterface("PostUp = cmd /c whoami"), "key PostUp"},
        RefusalCase{"PreDown", InInterface("predown = x"), "key predown"},
        RefusalCase{"PostDown", InInterface("PostDown=x"), "key PostDown"},
        RefusalCase{"UnknownInterfaceKey", InInterface("Table = off"), "key Table"},
        RefusalCase{"PeerKeyInInterface", InInterface("Endpoint = 1.2.3.4:1"), "key Endpoint"},
        RefusalCase{"InterfaceKeyInPeer", "[Peer]\nDNS = 1.1.1.1\n", "key DNS"},
        RefusalCase{"KeyBeforeAnySection", "DNS = 9.9.9.9\n", "key DNS"},
        RefusalCase{"SecondInterface", "[Interface]\nPrivateKey = a\n[Peer]\n[Interface]\n",
                    "second section [Interface]"},
        RefusalCase{"OtherSection", "[Interface]\n[Scripts]\n", "section [Scripts]"},
        RefusalCase{"LineWithoutSetting", "[Interface]\nPrivateKey = a\nPostUp\n", "line 3"},
        RefusalCase{"UnclosedSection", "[Interface\n", "line 1"},
        // The library takes the whole line in brackets as the section's name.
        RefusalCase{"BlanksInsideBrackets", "[ Interface ]\n", "section [ Interface ]"},
        RefusalCase{"NulEndsTheLibrarysText", InInterface(std::string("DNS = 127.0.0.1\0x", 17)),
                    "NUL byte"},
        // White space the library trims: the address it then uses is the one checked.
        RefusalCase{"NoBreakSpaceAfterLoopback", InInterface("DNS = 10.8.0.1, 127.0.0.1\xC2\xA0"),
                    "DNS server 127.0.0.1"},
        RefusalCase{"VerticalTabBeforeLoopback", InInterface("dNs = \v127.0.0.1"),
                    "DNS server 127.0.0.1"},
        RefusalCase{"LoopbackBeforeComment", InInterface("DNS = 127.0.0.1#,10.8.0.1"),
                    "DNS server 127.0.0.1"},
        RefusalCase{"Ipv4Loopback", InInterface("DNS = 1.1.1.1, 127.0.0.53"),
                    "DNS server 127.0.0.53"},
        RefusalCase{"Ipv4Unspecified", InInterface("DNS = 0.0.0.0"), "DNS server 0.0.0.0"},
        RefusalCase{"Ipv4Broadcast", InInterface("DNS = 255.255.255.255"),
                    "DNS server 255.255.255.255"},
        RefusalCase{"Ipv4Multicast", InInterface("DNS = 224.0.0.251"), "DNS server 224.0.0.251"},
        RefusalCase{"Ipv4LinkLocal", InInterface("DNS = 169.254.169.254"),
                    "DNS server 169.254.169.254"},
        RefusalCase{"Ipv6Loopback", InInterface("DNS = 1.1.1.1, ::1"), "DNS server ::1"},
        RefusalCase{"Ipv6Unspecified", InInterface("DNS = 0:0:0:0:0:0:0:0"),
                    "DNS server 0:0:0:0:0:0:0:0"},
        RefusalCase{"Ipv6Multicast", InInterface("DNS = ff02::fb"), "DNS server ff02::fb"},
        RefusalCase{"Ipv6LinkLocal", InInterface("DNS = fe80::1%3"), "DNS server fe80::1%3"},
        RefusalCase{"MappedLoopback", InInterface("DNS = ::ffff:127.0.0.1"),
                    "DNS server ::ffff:127.0.0.1"},
        RefusalCase{"Ipv6Unreadable", InInterface("DNS = 1::2::3"), "DNS server 1::2::3"},
        RefusalCase{"ControlCharactersNotLogged", InInterface("Evil\x1b[2J = 1"), "key Evil?[2J"},
        RefusalCase{"Oversized", "[Interface]\n" + std::string(kMaxConfBytes, '#'),
                    "text of 16777228 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

// AddressCase: like RefusalCase, plus the LoopbackEndpoints mode passed to ConfRefusal.
struct AddressCase {
  const char* name;
  std::string text;
  LoopbackEndpoints loopback;
  const char* refusal;
};

void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

class ConfAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ConfAddressTest, DnsAndEndpointKeepClearOfLocalAddresses) {
  // GetParam() returns the current AddressCase.
  EXPECT_EQ(ConfRefusal(GetParam().text, GetParam().loopback), GetParam().refusal);
}

// The tunnel's own addresses as the backend hands them out, then the given lines.
std::string WithAddresses(const std::string& interfaceLine, const std::string& peerLines) {
  // The interface's own addresses come before the given line, so a DNS or Endpoint equal to one of
  // them can be compared against them.
  return "[Interface]\nPrivateKey = k\nAddress = 10.8.0.2/32, fd00::2/128\n" + interfaceLine +
         "\n[Peer]\nPublicKey = p\n" + peerLines + "\n";
}

// kRefused refuses loopback Endpoint hosts and kAllowed lets them through. The cases below show
// that unspecified, link-local and own-address endpoints are still refused under kAllowed.
constexpr auto kRelease = LoopbackEndpoints::kRefused;
constexpr auto kStandIn = LoopbackEndpoints::kAllowed;

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfAddressTest,
    ::testing::Values(
        AddressCase{"OrdinaryServerAndEndpoint",
                    WithAddresses("DNS = 10.8.0.1, 1.1.1.1", "Endpoint = 203.0.113.7:51820"),
                    kRelease, ""},
        AddressCase{"HostNameAndIpv6Endpoints",
                    WithAddresses("",
                                  "Endpoint = vpn.example.net:51820\n[Peer]\n"
                                  "Endpoint = [2001:db8::1]:51820"),
                    kRelease, ""},
        AddressCase{"DnsIsTheOwnAddress", WithAddresses("DNS = 1.1.1.1, 10.8.0.2", ""), kRelease,
                    "DNS server 10.8.0.2"},
        AddressCase{"DnsIsTheOwnAddressMapped", WithAddresses("DNS = ::ffff:10.8.0.2", ""),
                    kStandIn, "DNS server ::ffff:10.8.0.2"},
        AddressCase{"DnsIsTheOwnIpv6Address", WithAddresses("DNS = fd00:0:0::2", ""), kRelease,
                    "DNS server fd00:0:0::2"},
        AddressCase{"DnsBeforeTheAddress",
                    "[Peer]\nPublicKey = p\n[Interface]\nDNS = 10.9.0.5\nAddress = 10.9.0.5/24\n",
                    kRelease, "DNS server 10.9.0.5"},
        AddressCase{"LoopbackEndpointInARelease", WithAddresses("", "Endpoint = 127.0.0.1:51820"),
                    kRelease, "Endpoint 127.0.0.1"},
        AddressCase{"LoopbackEndpointBesideTheStandIn",
                    WithAddresses("", "Endpoint = 127.0.0.1:51820"), kStandIn, ""},
        AddressCase{"LoopbackEndpointWithoutPort", WithAddresses("", "endpoint = 127.8.0.1"),
                    kRelease, "Endpoint 127.8.0.1"},
        AddressCase{"Ipv6LoopbackEndpoint", WithAddresses("", "Endpoint = [::1]:51820"), kRelease,
                    "Endpoint ::1"},
        AddressCase{"MappedLoopbackEndpoint",
                    WithAddresses("", "Endpoint = [::ffff:127.0.0.2]:51820"), kRelease,
                    "Endpoint ::ffff:127.0.0.2"},
        AddressCase{"UnspecifiedEndpoint", WithAddresses("", "Endpoint = 0.0.0.0:51820"), kStandIn,
                    "Endpoint 0.0.0.0"},
        AddressCase{"Ipv6UnspecifiedEndpoint", WithAddresses("", "Endpoint = [::]:51820"), kStandIn,
                    "Endpoint ::"},
        AddressCase{"LinkLocalEndpoint", WithAddresses("", "Endpoint = 169.254.10.1:51820"),
                    kStandIn, "Endpoint 169.254.10.1"},
        AddressCase{"Ipv6LinkLocalEndpoint", WithAddresses("", "Endpoint = [fe80::1%3]:51820"),
                    kStandIn, "Endpoint fe80::1%3"},
        AddressCase{
            "EndpointIsTheOwnAddressInTheSecondPeer",
            WithAddresses("", "Endpoint = 203.0.113.7:1\n[Peer]\nEndpoint = 10.8.0.2:51820"),
            kStandIn, "Endpoint 10.8.0.2"},
        AddressCase{"EndpointIsTheOwnIpv6Address", WithAddresses("", "Endpoint = [fd00::2]:51820"),
                    kStandIn, "Endpoint fd00::2"}),
    [](const auto& info) { return std::string(info.param.name); });

// Public IPv6 servers, a mapped public IPv4 address, and an address in the interface's own fd00
// range that is not its own all pass.
TEST(ConfPolicyTest, OrdinaryIpv6ServersPass) {
  for (const char* dns : {"2606:4700:4700::1111", "2001:db8::", "::ffff:8.8.8.8", "fd00::53",
                          "2001:0db8:0000:0000:0000:ff00:0042:8329"}) {
    EXPECT_EQ(ConfRefusal(InInterface(std::string("DNS = ") + dns)), "") << dns;
  }
}

}  // namespace
}  // namespace kivo
