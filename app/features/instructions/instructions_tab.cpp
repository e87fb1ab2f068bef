#include "app/features/instructions/instructions_tab.h"

namespace kivo {

InstructionsTab::InstructionsTab(AppContext&, QWidget* parent)
    : AppTabView(QStringLiteral("Инструкции"), QString(), parent) {
  setObjectName("InstructionsTab");
}

}  // namespace kivo
