#pragma once

// Helpers to drive QCoro tasks from GoogleTest: a process-wide QCoreApplication and a blocking
// wait that carries exceptions out of the task (QCoro::waitFor alone would never return).

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace kivo::test {

// Creates the application object on first use; every test that runs tasks calls it.
QCoreApplication& ensureCoreApplication();

template <typename T>
T runTask(QCoro::Task<T> task) {
  ensureCoreApplication();
  std::exception_ptr error;
  if constexpr (std::is_void_v<T>) {
    auto wrapper = [](QCoro::Task<T> inner, std::exception_ptr& err) -> QCoro::Task<void> {
      try {
        co_await std::move(inner);
      } catch (...) {
        err = std::current_exception();
      }
    };
    QCoro::waitFor(wrapper(std::move(task), error));
    if (error) std::rethrow_exception(error);
  } else {
    auto wrapper = [](QCoro::Task<T> inner,
                      std::exception_ptr& err) -> QCoro::Task<std::optional<T>> {
      try {
        co_return co_await std::move(inner);
      } catch (...) {
        err = std::current_exception();
        co_return std::nullopt;
      }
    };
    std::optional<T> result = QCoro::waitFor(wrapper(std::move(task), error));
    if (error) std::rethrow_exception(error);
    return std::move(*result);
  }
}

}  // namespace kivo::test
