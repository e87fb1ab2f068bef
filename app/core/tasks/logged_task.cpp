#include "app/core/tasks/logged_task.h"

#include <utility>

#include "app/core/diagnostics/log_store.h"
#include "app/core/frame/navigator.h"

namespace kivo {

QCoro::Task<void> runLogged(QCoro::Task<void> task, std::string what, std::string tag,
                            QPointer<QWidget> view) {
  try {
    co_await std::move(task);
  } catch (const std::exception& error) {
    LogStore::i().add(what + " failed: " + error.what(), tag);
    if (view) showMessage(view, failureText(error), true);
  } catch (...) {
    LogStore::i().add(what + " failed", tag);
  }
}

QString failureText(const std::exception& error) { return QString::fromUtf8(error.what()); }

}  // namespace kivo
