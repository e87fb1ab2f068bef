#include "app/features/settings/settings_screen.h"

namespace kivo {

SettingsScreen::SettingsScreen(AppContext&, QWidget* parent)
    : GradientScaffold(QStringLiteral("Настройки"), parent) {
  setObjectName("SettingsScreen");
}

}  // namespace kivo
