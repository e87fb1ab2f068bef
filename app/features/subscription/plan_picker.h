#pragma once

// The plan picker: pushes the page of plans for `current` (none: no subscription yet) and
// completes when it closes. For now the page shows its title only.

#include <QCoro/QCoroTask>

#include <optional>

#include "app/core/api/records.h"
#include "app/core/widgets/app_context.h"

namespace kivo {

QCoro::Task<void> openPlans(AppContext& ctx, std::optional<Subscription> current);

}  // namespace kivo
