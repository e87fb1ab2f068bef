#include "app/features/devices/devices_screen.h"

namespace kivo {

DevicesScreen::DevicesScreen(AppContext&, QWidget* parent)
    : GradientScaffold(QStringLiteral("Мои устройства"), parent) {
  setObjectName("DevicesScreen");
}

}  // namespace kivo
