#include "app/features/support/support_troubleshooter_screen.h"

namespace kivo {

SupportTroubleshooterScreen::SupportTroubleshooterScreen(AppContext&, QWidget* parent)
    : GradientScaffold(QStringLiteral("Помощник"), parent) {
  setObjectName("SupportTroubleshooterScreen");
}

}  // namespace kivo
