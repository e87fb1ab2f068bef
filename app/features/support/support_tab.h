#pragma once

// The support tab of the main shell; for now its title only.

#include "app/core/widgets/app_context.h"
#include "app/core/widgets/cards.h"

namespace kivo {

class SupportTab final : public AppTabView {
  Q_OBJECT

 public:
  explicit SupportTab(AppContext& ctx, QWidget* parent = nullptr);
};

}  // namespace kivo
