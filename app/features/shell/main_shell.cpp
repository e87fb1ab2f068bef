#include "app/features/shell/main_shell.h"

#include <QVBoxLayout>

#include "app/core/widgets/controls.h"

namespace kivo {

MainShell::MainShell(AppContext&, QWidget* parent) : QWidget(parent) {
  setObjectName("mainShell");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(plainLabel("Kivo", 22, 700, this), 0, Qt::AlignCenter);
}

}  // namespace kivo
