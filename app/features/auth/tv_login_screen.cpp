/*
 * Lays out one centred title label in a vertical layout, and that label is all this screen shows.
 */
#include "app/features/auth/tv_login_screen.h"

#include <QVBoxLayout>

#include "app/core/widgets/controls.h"

namespace kivo {

TvLoginScreen::TvLoginScreen(AppContext&, QWidget* parent) : QWidget(parent) {
  setObjectName("tvLoginScreen");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(plainLabel("Вход на телевизоре", 22, 700, this), 0, Qt::AlignCenter);
}

}  // namespace kivo
