#include "app/core/widgets/icon_tile.h"

#include <QLabel>

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/labels.h"

namespace kivo::account {

namespace {

// A glyph as large as half the tile: the size follows the tile, so it is no fixed text style.
theme::TextStyle glyphStyle(int tileSize) { return {static_cast<double>(tileSize / 2), 400}; }

}  // namespace

QLabel* iconTile(const QString& iconName, const QColor& color, int size, QWidget* parent,
                 const QString& glyph) {
  QLabel* tile = glyph.isEmpty() ? iconLabel(iconName, size / 2, color, parent)
                                 : plainLabel(glyph, glyphStyle(size), parent, false);
  tile->setFixedSize(size, size);
  tile->setAlignment(Qt::AlignCenter);
  tile->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                          .arg(theme::withAlpha(color, 0.14).name(QColor::HexArgb))
                          .arg(size / 4));
  return tile;
}

}  // namespace kivo::account
