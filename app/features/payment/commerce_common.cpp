/*
 * Defines the shared commerce helpers. launch hands the task to a coroutine that awaits it and
 * logs any failure under `what`; only a std::exception failure is also shown on `view`, and only
 * if `view` still exists.
 */
#include "app/features/payment/commerce_common.h"


#include "app/core/diagnostics/log_store.h"
#include "app/core/frame/navigator.h"

namespace kivo::commerce {
namespace {

// Failures that are not std::exception are logged without a message, since they carry no text.
QCoro::Task<void> logged(QCoro::Task<void> task, std::string what, QPointer<QWidget> view) {
  try {
    co_await std::move(task);
  } catch (const std::exception& error) {
    LogStore::i().add(what + " failed: " + error.what(), "APP");
    if (view) showMessage(view, failureText(error), true);
  } catch (...) {
    LogStore::i().add(what + " failed", "APP");
  }
}

}  // namespace

QColor orangeAccent() { return QColor::fromRgba(0xFFFB923C); }

QColor familyBadgeBorder() {
  QColor c = QColor::fromRgba(0xFF5B3FE0);
  c.setAlphaF(0.3f);
  return c;
}

QString rub(int64_t amount) { return QString::number(amount) + QStringLiteral(" ₽"); }

QString failureText(const std::exception& error) { return QString::fromUtf8(error.what()); }

void launch(QCoro::Task<void> task, std::string what, QPointer<QWidget> view) {
  logged(std::move(task), std::move(what), std::move(view));
}

}  // namespace kivo::commerce
