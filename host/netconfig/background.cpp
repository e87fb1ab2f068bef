/*
 * Routes the host's pauses and detached thread starts through two process-wide function slots that
 * tests can fill; an empty slot means the real sleep or std::thread is used.
 * ScopedBackgroundOverride saves both slots on construction and puts them back on destruction, so
 * overrides nest.
 */
#include "host/netconfig/background.h"

#include <chrono>
#include <system_error>
#include <thread>

namespace kivo {
namespace {

ScopedBackgroundOverride::Pause& PauseSlot() {
  static ScopedBackgroundOverride::Pause slot;
  return slot;
}

ScopedBackgroundOverride::Start& StartSlot() {
  static ScopedBackgroundOverride::Start slot;
  return slot;
}

}  // namespace

void PauseMs(std::uint32_t ms) {
  if (PauseSlot()) return PauseSlot()(ms);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool StartDetached(std::function<void()> work) {
  if (StartSlot()) return StartSlot()(std::move(work));
  try {
    std::thread(std::move(work)).detach();
    return true;
  } catch (const std::system_error&) {
    // std::thread reports a thread it cannot create by throwing std::system_error.
    return false;
  }
}

ScopedBackgroundOverride::ScopedBackgroundOverride(Pause pause, Start start)
    : previousPause_(PauseSlot()), previousStart_(StartSlot()) {
  // An empty argument keeps the slot as it is, which may hold an outer override.
  if (pause) PauseSlot() = std::move(pause);
  if (start) StartSlot() = std::move(start);
}

ScopedBackgroundOverride::~ScopedBackgroundOverride() {
  PauseSlot() = std::move(previousPause_);
  StartSlot() = std::move(previousStart_);
}

}  // namespace kivo
