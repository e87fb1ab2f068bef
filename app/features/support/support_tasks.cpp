#include "app/features/support/support_tasks.h"

#include <exception>

#include "app/core/diagnostics/log_store.h"

namespace kivo {

namespace {

QCoro::Task<void> logged(QCoro::Task<void> task, std::string what) {
  try {
    co_await std::move(task);
  } catch (const std::exception& error) {
    LogStore::i().add(what + " failed: " + error.what(), "support");
  } catch (...) {
    LogStore::i().add(what + " failed", "support");
  }
}

}  // namespace

void launchSupportTask(QCoro::Task<void> task, std::string what) {
  logged(std::move(task), std::move(what));
}

}  // namespace kivo
