#pragma once

// Runs a task that nobody awaits (a click handler, a poll) to its end; what it throws is written
// to the module's log under `tag` instead of vanishing.

#include <QCoro/QCoroTask>

#include <exception>
#include <string>
#include <utility>

#include "app/core/diagnostics/log_store.h"

namespace kivo {

inline QCoro::Task<void> runLogged(QCoro::Task<void> task, std::string what, std::string tag) {
  try {
    co_await std::move(task);
  } catch (const std::exception& error) {
    LogStore::i().add(what + " failed: " + error.what(), tag);
  } catch (...) {
    LogStore::i().add(what + " failed", tag);
  }
}

}  // namespace kivo
