#pragma once

// The two waits of the host's network and tunnel code that tests take over: pauses between
// polls, and the detached threads of the DNS and NRPT work.

#include <cstdint>
#include <functional>

namespace kivo {

void PauseMs(std::uint32_t ms);

// Runs `work` on a new detached thread; false when the system refuses the thread.
bool StartDetached(std::function<void()> work);

// While alive, pauses go to `pause` and detached work to `start` (either may be empty to keep
// the real one). Installed before the code under test runs; not synchronised.
class ScopedBackgroundOverride {
 public:
  using Pause = std::function<void(std::uint32_t)>;
  using Start = std::function<bool(std::function<void()>)>;
  ScopedBackgroundOverride(Pause pause, Start start);
  ~ScopedBackgroundOverride();
  ScopedBackgroundOverride(const ScopedBackgroundOverride&) = delete;
  ScopedBackgroundOverride& operator=(const ScopedBackgroundOverride&) = delete;

 private:
  Pause previousPause_;
  Start previousStart_;
};

}  // namespace kivo
