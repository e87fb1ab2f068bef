/*
 * Reads the local time of day: Now from the system clock with milliseconds, ToLocal from seconds
 * since the Unix epoch with milliseconds zero, giving nullopt when _localtime64_s rejects the
 * value. PlatformClock hands out one process-wide instance.
 */
#include "host/os/local_time.h"

#include <windows.h>

#include <ctime>

namespace kivo::os {
namespace {

class WindowsClock final : public Clock {
 public:
  LocalTime Now() override {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return LocalTime{t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
  }

  std::optional<LocalTime> ToLocal(std::int64_t seconds_since_epoch) override {
    __time64_t t = seconds_since_epoch;
    std::tm tm{};
    if (_localtime64_s(&tm, &t) != 0) return std::nullopt;
    return LocalTime{tm.tm_hour, tm.tm_min, tm.tm_sec, 0};
  }
};

}  // namespace

Clock& PlatformClock() {
  static WindowsClock clock;
  return clock;
}

}  // namespace kivo::os
