#pragma once

// What a test of the client against a backend starts from: a profile of its own (preferences,
// the sign-in token and the endpoint discovery in a temporary folder, see signed_in_profile.h),
// the token stored as the sign-in, and the test clock that moves virtual time on only once the
// answers already asked for are in. The screen harnesses, the API and dev backend fixtures and
// the gallery's scenes all build on it.
//
//   class MyTest : public ::testing::Test, protected kivo::test::ScreenTestBase { ... };
//   useProfile(server.baseUrl());
//   storeToken("token");
//   Container container(profileOverrides());
//   stepClockUntil([&](auto by) { clock.advance(by); }, [&] { return shown(); }, 30s);
//
// The clock's functions are defined with the screen frame (kivo_screen_frame); the profile and
// the token need app_core alone.

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/signed_in_profile.h"

namespace kivo::test {

// Runs the event loop until `done` holds or no request is in flight, spending at most what is
// left of `patience` (reduced by the time spent). A clock stepped by a test calls it after each
// step, so a slow machine never runs virtual time past an answer already asked for, while a call
// held on purpose costs only the patience.
void waitForAnswers(const std::function<bool()>& done, std::chrono::milliseconds& patience);

// How a test steps its virtual clock.
struct ClockSteps {
  std::chrono::milliseconds step{250};  // virtual time per step
  // Real time after each step for the work it started (shorter when `done` holds first); the
  // first `slowSteps` steps take `slowPause` instead (a start's first answers).
  std::chrono::milliseconds pause{10};
  int slowSteps = 0;
  std::chrono::milliseconds slowPause{0};
  // Real time to wait for the answers already asked for: in all, or for each step.
  std::chrono::milliseconds patience{10000};
  bool patienceEachStep = false;
};

// Moves virtual time on through `advance`, one step at a time, until `done` holds (true) or more
// than `limit` of virtual time has passed (false); after each step it waits for the answers
// already asked for.
bool stepClockUntil(const std::function<void(std::chrono::milliseconds)>& advance,
                    const std::function<bool()>& done, std::chrono::milliseconds limit,
                    const ClockSteps& steps = {});

class ScreenTestBase {
 public:
  // A fresh profile, signed out, with `backendUrl` as its only endpoint candidate (empty: the
  // settings' addresses); the earlier one goes, so a window on it must have gone first. The HTTP
  // clients behind the discovery need the application object: create it first.
  SignedInProfile& useProfile(const std::string& backendUrl, ProfileOptions options = {}) {
    profile.reset();
    profile = std::make_unique<SignedInProfile>(backendUrl, options);
    return *profile;
  }

  // Stores `token` as the profile's sign-in; a failure to store it is thrown here.
  void storeToken(const std::string& token) {
    std::exception_ptr error;
    auto store = [](std::shared_ptr<TokenStore> tokens, std::string value,
                    std::exception_ptr& failure) -> QCoro::Task<void> {
      try {
        co_await tokens->set(value);
      } catch (...) {
        failure = std::current_exception();
      }
    };
    QCoro::waitFor(store(profile->tokens, token, error));
    if (error) std::rethrow_exception(error);
  }

  // The container overrides that put the profile in place of the installed one.
  std::vector<Override> profileOverrides() const { return profile->overrides(); }

  std::unique_ptr<SignedInProfile> profile;
};

}  // namespace kivo::test
