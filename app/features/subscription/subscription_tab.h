#pragma once

// The subscription tab of the main shell; for now its title only.

#include "app/core/widgets/app_context.h"
#include "app/core/widgets/cards.h"

namespace kivo {

class SubscriptionTab final : public AppTabView {
  Q_OBJECT

 public:
  explicit SubscriptionTab(AppContext& ctx, QWidget* parent = nullptr);
};

}  // namespace kivo
