#pragma once

// An object that the tests of one program share (a backend, a fixture server), kept until
// GoogleTest tears the program's environment down after the last test: it goes, and its threads
// end, before main returns. Left to the process's exit, they would still be running when
// LeakSanitizer stops every thread for its check, whose tracer can crash on a moving one.
//
//   static DevBackend& backend = test::untilTestsEnd(std::make_unique<DevBackend>());

#include <gtest/gtest.h>

#include <memory>

namespace kivo::test {

template <class T>
T& untilTestsEnd(std::unique_ptr<T> object) {
  class Owner final : public ::testing::Environment {
   public:
    explicit Owner(std::unique_ptr<T> object) : _object(std::move(object)) {}
    void TearDown() override { _object.reset(); }

   private:
    std::unique_ptr<T> _object;
  };
  T& kept = *object;
  ::testing::AddGlobalTestEnvironment(new Owner(std::move(object)));  // owned by GoogleTest
  return kept;
}

}  // namespace kivo::test
