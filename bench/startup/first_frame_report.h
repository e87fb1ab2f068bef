#pragma once

// What each start-up child prints at its first frame: the monotonic clock (comparable across
// processes) and the peak resident memory so far.

#include <time.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace kivo::bench {

inline int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// VmHWM of this process in KiB; -1 when /proc does not say.
inline int64_t PeakResidentKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
  }
  return -1;
}

inline void PrintFirstFrameReport() {
  std::printf("first_frame_ns=%lld vmhwm_kib=%lld\n", static_cast<long long>(MonotonicNs()),
              static_cast<long long>(PeakResidentKib()));
  std::fflush(stdout);
}

}  // namespace kivo::bench
