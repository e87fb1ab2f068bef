#include "app/features/settings/recovery_email_sheet.h"

namespace kivo {

bool shouldNudgeRecoveryEmail(Container&, const Account&) { return false; }

QCoro::Task<void> showRecoveryEmailSheet(AppContext&, bool) { co_return; }

}  // namespace kivo
