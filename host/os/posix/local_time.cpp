/*
 * Gives the local time of day as hour, minute, second and millisecond through localtime_r, either
 * for now or for a given count of seconds since the epoch.
 */
#include "host/os/local_time.h"

#include <sys/time.h>

#include <ctime>

namespace kivo::os {
namespace {

class PosixClock final : public Clock {
 public:
  LocalTime Now() override {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    // If the conversion fails, Now still answers, with a zeroed time plus the milliseconds.
    LocalTime t = Convert(tv.tv_sec).value_or(LocalTime{});
    t.millisecond = static_cast<int>(tv.tv_usec / 1000);
    return t;
  }

  std::optional<LocalTime> ToLocal(std::int64_t seconds_since_epoch) override {
    return Convert(static_cast<time_t>(seconds_since_epoch));
  }

 private:
  static std::optional<LocalTime> Convert(time_t seconds) {
    std::tm tm{};
    if (localtime_r(&seconds, &tm) == nullptr) return std::nullopt;
    return LocalTime{tm.tm_hour, tm.tm_min, tm.tm_sec, 0};
  }
};

}  // namespace

Clock& PlatformClock() {
  static PosixClock clock;
  return clock;
}

}  // namespace kivo::os
