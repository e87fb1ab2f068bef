/*
 * Builds the root widget as a frame that paints its whole background in one fixed dark colour.
 */
#include "app/app.h"

#include <QPalette>

namespace kivo {

KivoApp::KivoApp(QWidget* parent) : QWidget(parent) {
  setObjectName("KivoApp");
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(0x0B, 0x10, 0x1E));
  setPalette(palette);
}

}  // namespace kivo
