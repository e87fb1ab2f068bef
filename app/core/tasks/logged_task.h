#pragma once

// Runs a task that nobody awaits (a click handler, a poll) to its end. What it throws is written
// to the module's log under `tag` ("<what> failed: <reason>") instead of vanishing; when `view`
// is given and still there, the failure's own text also shows on its page's message bar.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace kivo {

QCoro::Task<void> runLogged(QCoro::Task<void> task, std::string what, std::string tag,
                            QPointer<QWidget> view = {});

// The text a failure shows to the user: the exception's own text.
QString failureText(const std::exception& error);

// The text a failed step shows to the user: a backend error's message as it is. Any other failure
// is written to the log under `tag` ("<step> failed: <reason>") and shows `otherText` when given,
// else its own text ("Неизвестная ошибка" when it carries none).
QString failureText(const std::exception_ptr& error, std::string_view step, std::string_view tag,
                    const std::optional<QString>& otherText = std::nullopt);

}  // namespace kivo
