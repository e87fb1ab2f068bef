// Every test of a folder that links this runs under one QApplication, made before any test can
// make a QCoreApplication instead.

#include <gtest/gtest.h>

#include "tests/support/screen/screen_frame.h"

namespace {

class WidgetEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override { kivo::test::ensureWidgetApplication(); }
};

const auto* const environment [[maybe_unused]] =
    ::testing::AddGlobalTestEnvironment(new WidgetEnvironment);

}  // namespace
