#pragma once

// The settings page; for now its title only.

#include "app/core/widgets/app_context.h"
#include "app/core/widgets/cards.h"

namespace kivo {

class SettingsScreen final : public GradientScaffold {
  Q_OBJECT

 public:
  explicit SettingsScreen(AppContext& ctx, QWidget* parent = nullptr);
};

}  // namespace kivo
