#pragma once

// Starts a task that nobody awaits (a click handler, a load started by a page) and runs it to
// its end; whatever it throws goes to the module's log as "<what> failed: <error>" under `tag`
// instead of vanishing with the task.

#include <QCoro/QCoroTask>

#include <exception>
#include <string>
#include <utility>

#include "app/core/diagnostics/log_store.h"

namespace kivo {

inline QCoro::Task<void> runLogged(QCoro::Task<void> task, std::string what, std::string tag) {
  try {
    co_await std::move(task);
  } catch (const std::exception& e) {
    LogStore::i().add(what + " failed: " + e.what(), tag);
  } catch (...) {
    LogStore::i().add(what + " failed", tag);
  }
}

}  // namespace kivo
