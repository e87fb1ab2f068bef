#pragma once

// The IP routing facility: best route, forwarding rows and interface aliases (IPv4 only). Win32
// resolves the IP Helper calls at run time, since Wine lacks some of them: a missing call fails
// with an error number and takes the caller's logged path. The POSIX stand-in reads the best route
// from the machine and records the rows it would write in `<data dir>/routes.txt`.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/os/os.h"
#include "host/os/system_error.h"

namespace kivo::os {

inline constexpr SystemError kErrorObjectAlreadyExists = 5010;
inline constexpr SystemError kErrorNotFound = 1168;

struct Ipv4Address {
  std::array<std::uint8_t, 4> octets{};
  bool operator==(const Ipv4Address&) const = default;
};

// Only dotted-decimal literals of four parts parse (the system's address parser).
bool ParseIpv4(std::string_view text, Ipv4Address* address);
std::string FormatIpv4(const Ipv4Address& address);

struct BestRoute {
  std::uint64_t interfaceLuid = 0;
  Ipv4Address nextHop;
};

// A forwarding row; the fields not named here keep the system's defaults.
struct ForwardRow {
  std::uint64_t interfaceLuid = 0;
  Ipv4Address destination;
  std::uint8_t prefixLength = 0;
  Ipv4Address nextHop;
  std::uint32_t metric = 0;
  std::uint32_t protocol = 0;
  bool operator==(const ForwardRow&) const = default;
};

// Every call answers 0 on success or the Windows error number.
class Routing {
 public:
  virtual ~Routing() = default;
  virtual SystemError GetBestRoute(const Ipv4Address& destination, BestRoute* route) = 0;
  virtual SystemError CreateRoute(const ForwardRow& row) = 0;
  virtual SystemError UpdateRoute(const ForwardRow& row) = 0;
  virtual SystemError DeleteRoute(const ForwardRow& row) = 0;
  virtual SystemError LuidFromAlias(const std::wstring& alias, std::uint64_t* luid) = 0;
};

Routing& CurrentRouting();
Routing& PlatformRouting();

}  // namespace kivo::os
