/*
 * Answers route lookups from the kernel table in /proc/net/route, but keeps created, updated and
 * deleted forwarding rows only in a text record under the program data folder. GetBestRoute does a
 * longest-prefix match over the live table. CreateRoute, UpdateRoute and DeleteRoute each read the
 * whole record, change it in memory and rewrite it under one mutex, so calls within this process
 * do not interleave. Rows are matched on the prefix built by RowKey, so two rows with different
 * metric or protocol still count as the same route.
 */
#include "host/os/routing.h"

#include <fcntl.h>
#include <net/if.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

#include "host/os/env.h"
#include "host/os/text.h"

// The stand-in reads the machine's route table but never changes it: forwarding rows are
// recorded in `<ProgramData>/Kivo/routes.txt`, one "luid destination/prefix nexthop metric
// protocol" line each. Interface LUIDs stand for interface indexes.

namespace kivo::os {
namespace {

std::string RecordPath() {
  return WideToUtf8(ProgramDataFolder(CurrentEnv()) + L"/Kivo/routes.txt");
}

std::string RowText(const ForwardRow& row) {
  return std::to_string(row.interfaceLuid) + " " + FormatIpv4(row.destination) + "/" +
         std::to_string(row.prefixLength) + " " + FormatIpv4(row.nextHop) + " " +
         std::to_string(row.metric) + " " + std::to_string(row.protocol);
}

// Rows are the same route when interface, destination and next hop agree.
std::string RowKey(const ForwardRow& row) {
  return std::to_string(row.interfaceLuid) + " " + FormatIpv4(row.destination) + "/" +
         std::to_string(row.prefixLength) + " " + FormatIpv4(row.nextHop) + " ";
}

std::vector<std::string> ReadRecord() {
  std::vector<std::string> lines;
  std::ifstream in(RecordPath());
  for (std::string line; std::getline(in, line);) {
    // Blank lines are skipped, and a missing record file reads as no rows.
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

void WriteRecord(const std::vector<std::string>& lines) {
  std::ofstream out(RecordPath(), std::ios::trunc);
  for (const std::string& line : lines) out << line << '\n';
}

Ipv4Address FromProcHex(unsigned long value) {
  Ipv4Address address;
  // The lowest byte of the table's value becomes the first octet, so 0101A8C0 gives 192.168.1.1.
  for (int i = 0; i < 4; ++i) address.octets[i] = static_cast<std::uint8_t>(value >> (8 * i));
  return address;
}

class PosixRouting final : public Routing {
 public:
  SystemError GetBestRoute(const Ipv4Address& destination, BestRoute* route) override {
    std::ifstream table("/proc/net/route");
    std::string line;
    // The first line is the column header and is skipped.
    std::getline(table, line);
    int bestPrefix = -1;
    std::uint32_t dest = 0;
    // The destination is packed the same way, first octet in the lowest byte, so it can be masked
    // directly against the table's values.
    for (int i = 0; i < 4; ++i) dest |= std::uint32_t(destination.octets[i]) << (8 * i);
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string name;
      unsigned long target = 0, gateway = 0, flags = 0, refcnt = 0, use = 0, metric = 0, mask = 0;
      // The columns are Iface, Destination, Gateway, Flags, RefCnt, Use, Metric and Mask; the
      // stream switches between hex and decimal to match how the table prints them.
      fields >> name >> std::hex >> target >> gateway >> flags >> std::dec >> refcnt >> use >>
          metric >> std::hex >> mask;
      // Rows that fail to parse, whose lowest flag bit is clear, or whose masked destination
      // differs from the row's destination are skipped.
      if (!fields || (flags & 1) == 0 || (dest & mask) != target) continue;
      int prefix = __builtin_popcountl(mask);
      // A longer mask wins, and on a tie the first row read is kept, so a /24 match beats the /0
      // default route.
      if (prefix <= bestPrefix) continue;
      bestPrefix = prefix;
      // The interface index is stored as the LUID, as LuidFromAlias also does; it is 0 if the name
      // no longer resolves.
      route->interfaceLuid = if_nametoindex(name.c_str());
      route->nextHop = FromProcHex(gateway);
    }
    return bestPrefix < 0 ? kErrorNotFound : kErrorSuccess;
  }

  SystemError CreateRoute(const ForwardRow& row) override {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines = ReadRecord();
    for (const std::string& line : lines) {
      // A row whose key matches an existing line is refused even if its metric or protocol
      // differs.
      if (line.starts_with(RowKey(row))) return kErrorObjectAlreadyExists;
    }
    lines.push_back(RowText(row));
    WriteRecord(lines);
    return kErrorSuccess;
  }

  SystemError UpdateRoute(const ForwardRow& row) override { return Replace(row, true); }
  SystemError DeleteRoute(const ForwardRow& row) override { return Replace(row, false); }

  SystemError LuidFromAlias(const std::wstring& alias, std::uint64_t* luid) override {
    unsigned index = if_nametoindex(WideToUtf8(alias).c_str());
    if (index == 0) return kErrorNotFound;
    *luid = index;
    return kErrorSuccess;
  }

 private:
  // With keep true, the first matching line is replaced by the new row's text; with false it is
  // cleared, and the blank is filtered out before the rewrite. Only the first match is touched,
  // and no match gives not-found without any rewrite.
  SystemError Replace(const ForwardRow& row, bool keep) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines = ReadRecord();
    for (std::string& line : lines) {
      if (!line.starts_with(RowKey(row))) continue;
      if (keep) {
        line = RowText(row);
      } else {
        line.clear();
      }
      std::vector<std::string> kept;
      for (const std::string& l : lines) {
        if (!l.empty()) kept.push_back(l);
      }
      WriteRecord(kept);
      return kErrorSuccess;
    }
    return kErrorNotFound;
  }

  std::mutex mutex_;
};

}  // namespace

Routing& PlatformRouting() {
  static PosixRouting routing;
  return routing;
}

}  // namespace kivo::os
