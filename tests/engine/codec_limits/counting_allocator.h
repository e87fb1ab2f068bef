#pragma once

// The test executable's global allocator counts the bytes alive, remembers the peak and can
// refuse allocations past a limit (std::bad_alloc), the way a machine out of memory would.

#include <cstddef>

namespace engine::testing {

struct AllocationWindow {
  AllocationWindow();   // starts a fresh peak at the bytes alive now
  ~AllocationWindow();  // lifts any limit
  size_t PeakAboveStart() const;
  void LimitTo(size_t bytesAboveStart);

 private:
  size_t _start;
};

}  // namespace engine::testing
