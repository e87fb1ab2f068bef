#include "app/features/settings/split_tunnel_screen.h"

namespace kivo {

SplitTunnelScreen::SplitTunnelScreen(AppContext&, QWidget* parent)
    : GradientScaffold(QStringLiteral("Раздельное туннелирование"), parent) {
  setObjectName("SplitTunnelScreen");
}

}  // namespace kivo
