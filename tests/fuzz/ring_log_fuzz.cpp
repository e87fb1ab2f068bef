// The ring-log reader and its text on arbitrary files.
#include <cstdlib>
#include <string>

#include "host/diag/ring_log.h"

namespace {

class Clock : public kivo::os::Clock {
 public:
  kivo::os::LocalTime Now() override { return {}; }
  std::optional<kivo::os::LocalTime> ToLocal(std::int64_t seconds) override {
    if (seconds < 0 || seconds > (std::int64_t{1} << 40)) return std::nullopt;
    return kivo::os::LocalTime{static_cast<int>(seconds / 3600 % 24),
                               static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60),
                               0};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  const auto entries = kivo::ReadRingLogEntries(file);
  // The reader must never return more entries than the ring holds, text longer than a slot, or
  // entries out of time order.
  if (entries.size() > kivo::kRingLogEntryCount) std::abort();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].text.size() > kivo::kRingLogTextSize) std::abort();
    if (i > 0 && entries[i - 1].time_ns > entries[i].time_ns) std::abort();
  }
  Clock clock;
  (void)kivo::FormatRingLogDump(file, L"log.bin", clock);
  return 0;
}
