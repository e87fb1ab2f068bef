/*
 * Keeps coroutine failures from being lost. runLogged awaits a task nobody else awaits, logs
 * whatever it throws and can show the text on a view. The exception_ptr form of failureText
 * rethrows the error to sort it by type before it picks the text.
 */
#include "app/core/tasks/logged_task.h"

#include <utility>

#include "app/core/api/api_exception.h"
#include "app/core/diagnostics/log_store.h"
#include "app/core/frame/navigator.h"

namespace kivo {

QCoro::Task<void> runLogged(QCoro::Task<void> task, std::string what, std::string tag,
                            QPointer<QWidget> view) {
  try {
    co_await std::move(task);
  } catch (const std::exception& error) {
    LogStore::i().add(what + " failed: " + error.what(), tag);
    // The QPointer is checked after the await because the widget may have been destroyed while the
    // task ran.
    if (view) showMessage(view, failureText(error), true);
  } catch (...) {
    LogStore::i().add(what + " failed", tag);
  }
}

QString failureText(const std::exception& error) { return QString::fromUtf8(error.what()); }

QString failureText(const std::exception_ptr& error, std::string_view step, std::string_view tag,
                    const std::optional<QString>& otherText) {
  const std::string tagText(tag);
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    return failureText(e);
  } catch (const std::exception& e) {
    LogStore::i().add(std::string(step) + " failed: " + e.what(), tagText);
    return otherText.value_or(failureText(e));
  } catch (...) {
    LogStore::i().add(std::string(step) + " failed", tagText);
  }
  // Only the catch-all path gets here, because the other handlers return.
  return otherText.value_or(QStringLiteral("Неизвестная ошибка"));
}

}  // namespace kivo
