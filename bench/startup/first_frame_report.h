#pragma once

// What each start-up child prints at its first frame: the monotonic clock (comparable across
// processes), the peak resident memory so far, and then (after both are read) what is resident
// by kind of mapping, which says where a peak's difference lies.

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

// Resident KiB now, by mapping: the module library (data/app.so), the Qt libraries, every other
// file mapped (libraries, fonts, caches) and anonymous memory (heap, stacks). Shared library
// pages count as the kernel maps them in: whole runs around each page first touched.
struct ResidentByKind {
  int64_t module = 0, qt = 0, files = 0, anonymous = 0;
};

inline ResidentByKind ResidentNow() {
  ResidentByKind resident;
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  int64_t* current = &resident.anonymous;
  while (std::getline(smaps, line)) {
    if (line.rfind("Rss:", 0) == 0) {
      *current += std::stoll(line.substr(4));
      continue;
    }
    // A mapping's first line: "start-end perms offset dev inode [path]"; field lines end in ':'
    // after their name and have no '-' in the first word.
    const size_t firstBlank = line.find(' ');
    if (firstBlank == std::string::npos || line.find('-') > firstBlank) continue;
    const size_t slash = line.find('/');
    const std::string path = slash == std::string::npos ? std::string() : line.substr(slash);
    if (path.empty()) {
      current = &resident.anonymous;
    } else if (path.size() >= 7 && path.compare(path.size() - 7, 7, "/app.so") == 0) {
      current = &resident.module;
    } else if (path.find("/libQt6") != std::string::npos) {
      current = &resident.qt;
    } else {
      current = &resident.files;
    }
  }
  return resident;
}

inline void PrintFirstFrameReport() {
  std::printf("first_frame_ns=%lld vmhwm_kib=%lld\n", static_cast<long long>(MonotonicNs()),
              static_cast<long long>(PeakResidentKib()));
  const ResidentByKind resident = ResidentNow();
  std::printf("resident_kib module=%lld qt=%lld files=%lld anonymous=%lld\n",
              static_cast<long long>(resident.module), static_cast<long long>(resident.qt),
              static_cast<long long>(resident.files), static_cast<long long>(resident.anonymous));
  std::fflush(stdout);
}

}  // namespace kivo::bench
