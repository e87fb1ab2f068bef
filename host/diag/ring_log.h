#pragma once

// The tunnel library's ring log (its fixed place on Windows, `$KIVO_RING_LOG` or the data folder
// elsewhere): reading its entries and the text `/dumplog` writes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/os/local_time.h"

namespace kivo {

// The tunnel library's ring log file, little-endian: magic, 4 unread bytes, then 2048 entries of
// an 8-byte signed time (nanoseconds since 1970 UTC, 0 = empty) and a 512-byte text.
inline constexpr std::uint32_t kRingLogMagic = 0x0BADBABE;
inline constexpr std::size_t kRingLogHeaderSize = 8;
inline constexpr std::size_t kRingLogEntrySize = 520;
inline constexpr std::size_t kRingLogTextSize = 512;
inline constexpr std::size_t kRingLogEntryCount = 2048;

struct RingLogEntry {
  std::int64_t time_ns = 0;
  std::string text;
};

// Windows: the tunnel library's fixed path. POSIX: `$KIVO_RING_LOG` when set, else `log.bin` in
// the data directory.
std::wstring RingLogPath();

// The non-empty entries lying wholly inside `file`, sorted by time.
std::vector<RingLogEntry> ReadRingLogEntries(std::string_view file);

// The text of tunnel-log.txt for a ring log file's bytes (nullopt when it could not be opened).
std::string FormatRingLogDump(const std::optional<std::string>& file,
                              const std::wstring& shown_path, os::Clock& clock);

}  // namespace kivo
