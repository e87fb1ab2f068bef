#pragma once

// Tasks of the support screens that nobody awaits: whatever escapes them is written to the log.

#include <QCoro/QCoroTask>

#include <string>

namespace kivo {

void launchSupportTask(QCoro::Task<void> task, std::string what);

}  // namespace kivo
