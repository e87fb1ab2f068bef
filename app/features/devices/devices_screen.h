#pragma once

// The account's devices against the limit; for now its title only.

#include "app/core/widgets/app_context.h"
#include "app/core/widgets/cards.h"

namespace kivo {

class DevicesScreen final : public GradientScaffold {
  Q_OBJECT

 public:
  explicit DevicesScreen(AppContext& ctx, QWidget* parent = nullptr);
};

}  // namespace kivo
