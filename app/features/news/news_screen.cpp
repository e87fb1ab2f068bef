#include "app/features/news/news_screen.h"

namespace kivo {

NewsScreen::NewsScreen(AppContext&, QWidget* parent)
    : GradientScaffold(QStringLiteral("Новости"), parent) {
  setObjectName("NewsScreen");
}

}  // namespace kivo
