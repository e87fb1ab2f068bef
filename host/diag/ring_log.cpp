/*
 * Decodes the tunnel library's ring log from raw bytes into time-sorted entries and formats them
 * as CR LF text with local clock times. RingLogPath picks the file, ReadRingLogEntries parses the
 * bytes, and FormatRingLogDump adds the header line and the messages for a missing, short or
 * unmarked file.
 */
#include "host/diag/ring_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/diag/data_directory.h"
#include "host/os/env.h"
#include "host/os/text.h"

namespace kivo {
namespace {

// Reads bytes lowest first, so bytes 01 02 at the offset give 0x0201; the caller keeps offset+size
// inside bytes.
std::uint64_t ReadLittleEndian(std::string_view bytes, std::size_t offset, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) {
    value |= std::uint64_t{static_cast<unsigned char>(bytes[offset + i])} << (8 * i);
  }
  return value;
}

std::string ClockText(std::int64_t time_ns, os::Clock& clock) {
  // Only whole seconds are kept, so 1500000000 ns becomes 1 s; a time the clock cannot convert
  // shows as question marks.
  auto local = clock.ToLocal(time_ns / 1000000000);
  if (!local) return "??:??:??";
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", local->hour, local->minute, local->second);
  return text;
}

}  // namespace

std::wstring RingLogPath() {
#ifdef _WIN32
  return L"C:\\Program Files\\AmneziaWG\\Data\\log.bin";
#else
  if (auto path = os::CurrentEnv().Get(L"KIVO_RING_LOG"); path && !path->empty()) return *path;
  return DataFilePath(L"log.bin");
#endif
}

std::vector<RingLogEntry> ReadRingLogEntries(std::string_view file) {
  std::vector<RingLogEntry> entries;
  for (std::size_t i = 0; i < kRingLogEntryCount; ++i) {
    std::size_t offset = kRingLogHeaderSize + kRingLogEntrySize * i;
    // Entry i starts at 8 + 520*i, so entry 1 starts at 528; a truncated file yields only its
    // complete entries.
    if (offset + kRingLogEntrySize > file.size()) break;
    auto time_ns = static_cast<std::int64_t>(ReadLittleEndian(file, offset, 8));
    // A zero time marks an empty slot, which is skipped rather than ending the scan.
    if (time_ns == 0) continue;
    std::string_view field = file.substr(offset + 8, kRingLogTextSize);
    // The text ends at the first NUL, or takes all 512 bytes when there is none.
    field = field.substr(0, std::min(field.find('\0'), field.size()));
    entries.push_back({time_ns, std::string(field)});
  }
  // A stable sort keeps entries with equal times in their slot order.
  std::stable_sort(
      entries.begin(), entries.end(),
      [](const RingLogEntry& a, const RingLogEntry& b) { return a.time_ns < b.time_ns; });
  return entries;
}

std::string FormatRingLogDump(const std::optional<std::string>& file,
                              const std::wstring& shown_path, os::Clock& clock) {
  if (!file) return "log.bin not found at " + os::WideToUtf8(shown_path) + "\r\n";
  if (file->size() < kRingLogHeaderSize) return "log.bin too small\r\n";
  std::string out;
  // A wrong magic is noted in the output, but the entries are still read and listed.
  if (ReadLittleEndian(*file, 0, 4) != kRingLogMagic) {
    out += "log.bin magic mismatch (uninitialized)\r\n";
  }
  std::vector<RingLogEntry> entries = ReadRingLogEntries(*file);
  out += "tunnel ring log: " + std::to_string(entries.size()) + " lines\r\n";
  for (const RingLogEntry& entry : entries) {
    out += ClockText(entry.time_ns, clock);
    out += "  ";
    out += entry.text;
    out += "\r\n";
  }
  return out;
}

}  // namespace kivo
