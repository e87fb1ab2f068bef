#pragma once

// The diagnostics report: copy, clear, send to support; for now its title only.

#include "app/core/widgets/app_context.h"
#include "app/core/widgets/cards.h"

namespace kivo {

class DiagnosticsReportScreen final : public GradientScaffold {
  Q_OBJECT

 public:
  explicit DiagnosticsReportScreen(AppContext& ctx, QWidget* parent = nullptr);
};

}  // namespace kivo
