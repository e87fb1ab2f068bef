/*
 * Pushes a GradientScaffold with no content, titled for changing or choosing a tariff depending on
 * whether `current` is given. It completes when that push completes.
 */
#include "app/features/subscription/plan_picker.h"

#include "app/core/widgets/cards.h"
#include "app/core/widgets/navigator.h"

namespace kivo {

QCoro::Task<void> openPlans(AppContext& ctx, std::optional<Subscription> current) {
  auto* page = new GradientScaffold(current ? QStringLiteral("Смена тарифа")
                                            : QStringLiteral("Выбор тарифа"));
  page->setObjectName("PlanPicker");
  co_await ctx.navigator.push(page);
}

}  // namespace kivo
