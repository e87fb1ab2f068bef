#pragma once

// Runs a task that nobody awaits (a click handler, a poll) to its end. What it throws is written
// to the module's log under `tag` ("<what> failed: <reason>") instead of vanishing; when `view`
// is given and still there, the failure's own text also shows on its page's message bar.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <string>

namespace kivo {

QCoro::Task<void> runLogged(QCoro::Task<void> task, std::string what, std::string tag,
                            QPointer<QWidget> view = {});

// The text a failure shows to the user: the exception's own text.
QString failureText(const std::exception& error);

}  // namespace kivo
