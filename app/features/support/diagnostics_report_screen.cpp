#include "app/features/support/diagnostics_report_screen.h"

namespace kivo {

DiagnosticsReportScreen::DiagnosticsReportScreen(AppContext&, QWidget* parent)
    : GradientScaffold(QStringLiteral("Диагностика"), parent) {
  setObjectName("DiagnosticsReportScreen");
}

}  // namespace kivo
