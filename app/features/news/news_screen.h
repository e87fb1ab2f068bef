#pragma once

// The news page; for now its title only.

#include "app/core/widgets/app_context.h"
#include "app/core/widgets/cards.h"

namespace kivo {

class NewsScreen final : public GradientScaffold {
  Q_OBJECT

 public:
  explicit NewsScreen(AppContext& ctx, QWidget* parent = nullptr);
};

}  // namespace kivo
