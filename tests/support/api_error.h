#pragma once

// What a backend call ends with when the test expects it to fail.

#include <QCoro/QCoroTask>

#include <exception>
#include <string>

#include "app/core/api/api_service.h"
#include "tests/support/qt_test_support.h"

namespace kivo::test {

// The message of the ApiException that `task` ends with ("<no ApiException>" otherwise).
template <typename T>
std::string apiError(QCoro::Task<T> task) {
  try {
    runTask(std::move(task));
  } catch (const ApiException& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("<other: ") + e.what() + ">";
  }
  return "<no ApiException>";
}

}  // namespace kivo::test
