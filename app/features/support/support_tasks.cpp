/*
 * Hands an unawaited support task and its description to runLogged, tagged "support".
 */
#include "app/features/support/support_tasks.h"

#include "app/core/tasks/logged_task.h"

namespace kivo {

void launchSupportTask(QCoro::Task<void> task, std::string what) {
  runLogged(std::move(task), std::move(what), "support");
}

}  // namespace kivo
