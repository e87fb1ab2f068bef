#pragma once

// The recovery e-mail sheet and the rule of the unasked offer (the nudge). For now the nudge is
// never due and the sheet is not shown.

#include <QCoro/QCoroTask>

#include "app/core/api/records.h"
#include "app/core/widgets/app_context.h"

namespace kivo {

class Container;

bool shouldNudgeRecoveryEmail(Container& container, const Account& account);
QCoro::Task<void> showRecoveryEmailSheet(AppContext& ctx, bool nudge = false);

}  // namespace kivo
