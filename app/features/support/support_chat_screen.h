#pragma once

// The support chat; for now its title only.

#include "app/core/widgets/app_context.h"
#include "app/core/widgets/cards.h"

namespace kivo {

class SupportChatScreen final : public GradientScaffold {
  Q_OBJECT

 public:
  explicit SupportChatScreen(AppContext& ctx, QWidget* parent = nullptr);
};

}  // namespace kivo
