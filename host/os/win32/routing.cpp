/*
 * Reaches the system's IPv4 routing table through iphlpapi calls looked up by name at run time,
 * converting the host's address and row types to the native ones. Each method resolves its call
 * first and returns ERROR_PROC_NOT_FOUND when the library or the export is absent, so callers get
 * a plain error instead of a load failure. Create, update and delete all go through one row
 * builder, so they send the same fields.
 */
#include "host/os/routing.h"

// clang-format off
#include <winsock2.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>
#include <netioapi.h>
// clang-format on

#include <cstring>

namespace kivo::os {
namespace {

// Resolved at run time: some systems (Wine among them) lack the forwarding-row calls, and a
// static import would keep the whole executable from loading there.
using GetBestRoute2Fn = DWORD(WINAPI*)(NET_LUID*, NET_IFINDEX, const SOCKADDR_INET*,
                                       const SOCKADDR_INET*, ULONG, MIB_IPFORWARD_ROW2*,
                                       SOCKADDR_INET*);
using RowFn = DWORD(WINAPI*)(const MIB_IPFORWARD_ROW2*);
using InitRowFn = VOID(WINAPI*)(MIB_IPFORWARD_ROW2*);
using AliasFn = DWORD(WINAPI*)(const WCHAR*, NET_LUID*);

template <class Fn>
Fn Resolve(const char* name) {
  // The library is taken from the system folder only, so a DLL of the same name beside the
  // executable or in the current folder is never loaded. Each function type looks the handle up
  // once and keeps it for the life of the process.
  static HMODULE module = LoadLibraryExW(L"iphlpapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

IN_ADDR ToInAddr(const Ipv4Address& address) {
  IN_ADDR in{};
  // The four octets are copied in the order they are stored, with no byte swapping.
  std::memcpy(&in, address.octets.data(), 4);
  return in;
}

Ipv4Address FromInAddr(const IN_ADDR& in) {
  Ipv4Address address;
  std::memcpy(address.octets.data(), &in, 4);
  return address;
}

MIB_IPFORWARD_ROW2 ToRow(const ForwardRow& row) {
  MIB_IPFORWARD_ROW2 native;
  if (auto init = Resolve<InitRowFn>("InitializeIpForwardEntry")) {
    init(&native);
  } else {
    std::memset(&native, 0, sizeof native);
    native.ValidLifetime = 0xffffffff;
    native.PreferredLifetime = 0xffffffff;
    native.Metric = 0xffffffff;
    native.Protocol = static_cast<NL_ROUTE_PROTOCOL>(MIB_IPPROTO_NETMGMT);
    native.Loopback = TRUE;
    native.AutoconfigureAddress = TRUE;
    native.Publish = FALSE;
    native.Immortal = TRUE;
  }
  // Only the interface, destination prefix, next hop, metric and protocol come from the caller.
  // Both address unions are marked IPv4 at the outer and the inner family.
  native.InterfaceLuid.Value = row.interfaceLuid;
  native.DestinationPrefix.Prefix.si_family = AF_INET;
  native.DestinationPrefix.Prefix.Ipv4.sin_family = AF_INET;
  native.DestinationPrefix.Prefix.Ipv4.sin_addr = ToInAddr(row.destination);
  native.DestinationPrefix.PrefixLength = row.prefixLength;
  native.NextHop.si_family = AF_INET;
  native.NextHop.Ipv4.sin_family = AF_INET;
  native.NextHop.Ipv4.sin_addr = ToInAddr(row.nextHop);
  native.Metric = row.metric;
  native.Protocol = static_cast<NL_ROUTE_PROTOCOL>(row.protocol);
  return native;
}

SystemError CallRow(const char* name, const ForwardRow& row) {
  auto fn = Resolve<RowFn>(name);
  if (fn == nullptr) return ERROR_PROC_NOT_FOUND;
  MIB_IPFORWARD_ROW2 native = ToRow(row);
  return fn(&native);
}

class Win32Routing final : public Routing {
 public:
  SystemError GetBestRoute(const Ipv4Address& destination, BestRoute* route) override {
    auto fn = Resolve<GetBestRoute2Fn>("GetBestRoute2");
    if (fn == nullptr) return ERROR_PROC_NOT_FOUND;
    SOCKADDR_INET target{};
    target.si_family = AF_INET;
    target.Ipv4.sin_family = AF_INET;
    target.Ipv4.sin_addr = ToInAddr(destination);
    MIB_IPFORWARD_ROW2 best{};
    SOCKADDR_INET source{};
    // No interface LUID or index is given, so the system picks the interface. The chosen source
    // address is not passed back to the caller.
    DWORD error = fn(nullptr, 0, nullptr, &target, 0, &best, &source);
    if (error != NO_ERROR) return error;
    route->interfaceLuid = best.InterfaceLuid.Value;
    route->nextHop = FromInAddr(best.NextHop.Ipv4.sin_addr);
    return kErrorSuccess;
  }

  SystemError CreateRoute(const ForwardRow& row) override {
    return CallRow("CreateIpForwardEntry2", row);
  }
  SystemError UpdateRoute(const ForwardRow& row) override {
    return CallRow("SetIpForwardEntry2", row);
  }
  SystemError DeleteRoute(const ForwardRow& row) override {
    return CallRow("DeleteIpForwardEntry2", row);
  }

  SystemError LuidFromAlias(const std::wstring& alias, std::uint64_t* luid) override {
    auto fn = Resolve<AliasFn>("ConvertInterfaceAliasToLuid");
    if (fn == nullptr) return ERROR_PROC_NOT_FOUND;
    NET_LUID native{};
    DWORD error = fn(alias.c_str(), &native);
    if (error != NO_ERROR) return error;
    *luid = native.Value;
    return kErrorSuccess;
  }
};

}  // namespace

Routing& PlatformRouting() {
  static Win32Routing routing;
  return routing;
}

}  // namespace kivo::os
