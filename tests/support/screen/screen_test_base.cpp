/*
 * Steps virtual time while holding back for the HTTP answers already asked for. Each step advances
 * the clock, waits a short real pause, and then spends part of a real-time patience budget in
 * waitForAnswers.
 */
#include "tests/support/screen/screen_test_base.h"

#include <algorithm>

#include "app/core/http/http_client.h"
#include "tests/support/wait.h"

namespace kivo::test {

void waitForAnswers(const std::function<bool()>& done, std::chrono::milliseconds& patience) {
  const auto started = std::chrono::steady_clock::now();
  // The budget can go below zero after an overrun; it is clamped to zero here, so later calls
  // return at once.
  waitUntil([&] { return done() || http::requestsInFlight() == 0; },
            std::max(patience, std::chrono::milliseconds(0)));
  patience -= std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
}

bool stepClockUntil(const std::function<void(std::chrono::milliseconds)>& advance,
                    const std::function<bool()>& done, std::chrono::milliseconds limit,
                    const ClockSteps& steps) {
  auto patience = steps.patience;
  int taken = 0;
  for (auto passed = std::chrono::milliseconds(0); !done(); passed += steps.step) {
    if (passed > limit) return false;
    advance(steps.step);
    // The first slowSteps steps wait slowPause instead of pause; an early true means done held
    // within the pause.
    if (waitUntil(done, ++taken <= steps.slowSteps ? steps.slowPause : steps.pause)) return true;
    if (steps.patienceEachStep) patience = steps.patience;
    waitForAnswers(done, patience);
  }
  return true;
}

}  // namespace kivo::test
