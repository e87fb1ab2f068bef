#pragma once

#include <cstdint>
#include <optional>

namespace kivo::os {

struct LocalTime {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() = 0;
  // Local time of a moment given in whole seconds since 1970-01-01 UTC; nullopt when the
  // system cannot convert it.
  virtual std::optional<LocalTime> ToLocal(std::int64_t seconds_since_epoch) = 0;
};

Clock& CurrentClock();
Clock& PlatformClock();

}  // namespace kivo::os
