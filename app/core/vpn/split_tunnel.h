#pragma once

// Split-tunnel address arithmetic: parsing of IPv4/IPv6 addresses and networks, complements and
// minimal aligned blocks, the rewrite of the AllowedIPs lines of a tunnel configuration, and the
// check of a manual route as typed. Pure functions; none throws.
//
// IPv6 values use our own UInt128, since MSVC has no __int128. IPv6 text is read as RFC 4291 (no
// brackets, no zone) and written as RFC 5952, mixed notation for IPv4-mapped addresses.

#include <QString>

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

enum class SplitMode { includeListed, excludeListed };

// "SplitMode." followed by the value's name.
std::string toString(SplitMode mode);

// Unsigned 128-bit integer with wrap-around arithmetic. Our own type because MSVC has no
// __int128.
class UInt128 {
 public:
  constexpr UInt128() = default;
  constexpr UInt128(uint64_t low) : _lo(low) {}  // NOLINT(google-explicit-constructor)
  constexpr UInt128(uint64_t high, uint64_t low) : _hi(high), _lo(low) {}

  constexpr uint64_t high() const { return _hi; }
  constexpr uint64_t low() const { return _lo; }

  friend constexpr bool operator==(const UInt128&, const UInt128&) = default;
  friend constexpr std::strong_ordering operator<=>(const UInt128& a, const UInt128& b) {
    if (auto c = a._hi <=> b._hi; c != 0) return c;
    return a._lo <=> b._lo;
  }

  friend constexpr UInt128 operator+(const UInt128& a, const UInt128& b) {
    uint64_t lo = a._lo + b._lo;
    return UInt128(a._hi + b._hi + (lo < a._lo ? 1 : 0), lo);
  }
  friend constexpr UInt128 operator-(const UInt128& a, const UInt128& b) {
    return UInt128(a._hi - b._hi - (a._lo < b._lo ? 1 : 0), a._lo - b._lo);
  }
  friend constexpr UInt128 operator&(const UInt128& a, const UInt128& b) {
    return UInt128(a._hi & b._hi, a._lo & b._lo);
  }
  friend constexpr UInt128 operator|(const UInt128& a, const UInt128& b) {
    return UInt128(a._hi | b._hi, a._lo | b._lo);
  }
  friend constexpr UInt128 operator^(const UInt128& a, const UInt128& b) {
    return UInt128(a._hi ^ b._hi, a._lo ^ b._lo);
  }
  constexpr UInt128 operator~() const { return UInt128(~_hi, ~_lo); }

  // Shifts of 128 bits or more give 0.
  friend constexpr UInt128 operator<<(const UInt128& a, unsigned n) {
    if (n >= 128) return UInt128();
    if (n == 0) return a;
    if (n >= 64) return UInt128(a._lo << (n - 64), 0);
    return UInt128((a._hi << n) | (a._lo >> (64 - n)), a._lo << n);
  }
  friend constexpr UInt128 operator>>(const UInt128& a, unsigned n) {
    if (n >= 128) return UInt128();
    if (n == 0) return a;
    if (n >= 64) return UInt128(0, a._hi >> (n - 64));
    return UInt128(a._hi >> n, (a._lo >> n) | (a._hi << (64 - n)));
  }

  // Trailing zero bits; 128 for zero.
  int countTrailingZeros() const;
  // Number of significant bits; 0 for zero.
  int bitWidth() const;

 private:
  uint64_t _hi = 0;
  uint64_t _lo = 0;
};

// Inclusive IPv4 range; values are 32-bit addresses held in 64 bits so end + 1 cannot overflow.
struct IpRange {
  int64_t start = 0;
  int64_t end = 0;
  friend bool operator==(const IpRange&, const IpRange&) = default;
};

// Inclusive IPv6 range.
struct Ip6Range {
  UInt128 start;
  UInt128 end;
  friend bool operator==(const Ip6Range&, const Ip6Range&) = default;
};

inline constexpr UInt128 _maxIp6{~uint64_t{0}, ~uint64_t{0}};
inline constexpr UInt128 _byteMask{255};

std::string applyRoutingMode(const std::string& conf, SplitMode mode,
                             const std::vector<std::string>& entries);

std::optional<IpRange> parseCidrOrIp(std::string_view text);
std::optional<Ip6Range> parseV6CidrOrIp(std::string_view text);
bool isValidCidrOrIp(std::string_view text);
bool isValidV6CidrOrIp(std::string_view text);

std::vector<std::string> complementCidrs(const std::vector<IpRange>& ranges);
std::vector<std::string> complementV6Cidrs(const std::vector<Ip6Range>& ranges);

std::vector<std::string> _normalizeCidrs(const std::vector<IpRange>& ranges);
std::vector<std::string> _rangeToCidrs(int64_t first, int64_t last);
std::vector<std::string> _rangeToCidrs6(const UInt128& first, const UInt128& last);
std::string _rewriteAllowedIps(const std::string& conf, const std::vector<std::string>& cidrs);

std::optional<int64_t> _parseIp(std::string_view text);
UInt128 _bytesToBigInt(const std::array<uint8_t, 16>& bytes);

// The integer text of octets and prefix lengths: blanks around, optional sign, decimal digits or
// 0x/0X and hexadecimal digits.
std::optional<int64_t> parseIntegerText(std::string_view text);

// RFC 4291 text forms (no brackets, no zone); nullopt when the text does not parse.
std::optional<std::array<uint8_t, 16>> parseIpv6Address(std::string_view text);
// RFC 5952 text: lower case, no leading zeros, the longest run of two or more zero groups as
// "::", mixed notation for IPv4-mapped addresses.
std::string formatIpv6(const std::array<uint8_t, 16>& bytes);
std::string formatIpv6(const UInt128& value);
std::string formatIpv4(int64_t value);

// The manual-route text as it is stored (trimmed, lower-cased) when it is an IPv4 or IPv6
// address or CIDR, or a domain name of ASCII labels; none otherwise.
std::optional<std::string> acceptedRoute(const QString& typed);
// Whether a stored route is shown as a domain (neither an IPv4 nor an IPv6 address or CIDR).
bool isDomain(const std::string& route);

}  // namespace kivo
