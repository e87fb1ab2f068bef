/*
 * Shows the title "Kivo TV" centred in a vertical layout and ignores the context it is given.
 */
#include "app/features/vpn/tv_shell.h"

#include <QVBoxLayout>

#include "app/core/widgets/controls.h"

namespace kivo {

TvShell::TvShell(AppContext&, QWidget* parent) : QWidget(parent) {
  setObjectName("tvShell");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(plainLabel("Kivo TV", 22, 700, this), 0, Qt::AlignCenter);
}

}  // namespace kivo
