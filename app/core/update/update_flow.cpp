/*
 * Completes the update prompt at once, without using its context, view or check.
 */
#include "app/core/update/update_flow.h"

namespace kivo {

QCoro::Task<void> UpdateFlow::prompt(AppContext&, QPointer<QWidget>, UpdateCheck) { co_return; }

}  // namespace kivo
