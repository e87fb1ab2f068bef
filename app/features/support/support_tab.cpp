#include "app/features/support/support_tab.h"

namespace kivo {

SupportTab::SupportTab(AppContext&, QWidget* parent)
    : AppTabView(QStringLiteral("Поддержка"), QString(), parent) {
  setObjectName("SupportTab");
}

}  // namespace kivo
