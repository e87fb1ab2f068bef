/*
 * Replaces the global operator new and delete for the test executable, so every allocation passes
 * through Allocate and Release. These keep a shared count of live bytes, its peak and an optional
 * ceiling. Sizes are taken from malloc_usable_size, so they count usable block sizes, not the
 * sizes asked for. AllocationWindow reads the live count when it is built and sets its peak and
 * limit relative to that count.
 */
#include "counting_allocator.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Bytes alive now, as usable block sizes.
std::atomic<size_t> gLive{0};
std::atomic<size_t> gPeak{0};
std::atomic<size_t> gLimit{0};  // 0: none

void* Allocate(size_t size) {
  // A request for zero bytes gets one byte, so it still returns a distinct pointer.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  // now is the live total including this block.
  const size_t now = gLive.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  const size_t limit = gLimit.load();
  // An allocation over the limit is uncounted and freed before the throw, so a refused allocation
  // leaves gLive unchanged.
  if (limit != 0 && now > limit) {
    gLive.fetch_sub(malloc_usable_size(p));
    std::free(p);
    throw std::bad_alloc();
  }
  size_t peak = gPeak.load();
  // Raises the peak only while now is larger; a failed exchange reloads peak and tries again.
  while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void Release(void* p) noexcept {
  if (p == nullptr) return;
  gLive.fetch_sub(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
// The sized deletes ignore the size and release the block the same way as the plain ones.
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }

namespace engine::testing {

// The peak restarts at the current live count, so PeakAboveStart reads zero until more is
// allocated.
AllocationWindow::AllocationWindow() : _start(gLive.load()) { gPeak.store(_start); }
AllocationWindow::~AllocationWindow() { gLimit.store(0); }
size_t AllocationWindow::PeakAboveStart() const { return gPeak.load() - _start; }
// The limit is absolute: the start count plus the allowance.
void AllocationWindow::LimitTo(size_t bytesAboveStart) { gLimit.store(_start + bytesAboveStart); }

}  // namespace engine::testing
