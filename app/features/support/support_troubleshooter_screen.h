#pragma once

// The guided troubleshooter; for now its title only.

#include "app/core/widgets/app_context.h"
#include "app/core/widgets/cards.h"

namespace kivo {

class SupportTroubleshooterScreen final : public GradientScaffold {
  Q_OBJECT

 public:
  explicit SupportTroubleshooterScreen(AppContext& ctx, QWidget* parent = nullptr);
};

}  // namespace kivo
