#pragma once

// Which traffic goes through the tunnel and which goes direct; for now its title only.

#include "app/core/widgets/app_context.h"
#include "app/core/widgets/cards.h"

namespace kivo {

class SplitTunnelScreen final : public GradientScaffold {
  Q_OBJECT

 public:
  explicit SplitTunnelScreen(AppContext& ctx, QWidget* parent = nullptr);
};

}  // namespace kivo
