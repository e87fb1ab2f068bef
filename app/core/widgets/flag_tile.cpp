/*
 * Makes a square tile with a tinted rounded background and fills it from a flag string. setFlag
 * turns regional indicator code points (U+1F1E6 for A through U+1F1FF for Z) into letters. Exactly
 * two such points become two letters, an empty string becomes the globe glyph, and anything else
 * is shown as given.
 */
#include "app/core/widgets/flag_tile.h"

#include <QLabel>
#include <QList>
#include <QString>

#include "app/core/theme/app_theme.h"

namespace kivo {

QLabel* makeFlagTile(int size, QWidget* parent) {
  auto* tile = new QLabel(parent);
  tile->setTextFormat(Qt::PlainText);
  tile->setAlignment(Qt::AlignCenter);
  tile->setFixedSize(size, size);
  tile->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px; color: %3;")
                          .arg(theme::withAlpha(theme::accent(), 0.16).name(QColor::HexArgb))
                          .arg(size / 4)
                          .arg(theme::text().name(QColor::HexArgb)));
  return tile;
}

void setFlag(QLabel* tile, const std::string& flag) {
  // Font sizes follow the tile's height, so the tile needs the fixed size from makeFlagTile first:
  // a 40 px tile gives a 25 px icon or 15 px letters.
  const int size = tile->height();
  const QList<uint> points = QString::fromStdString(flag).toUcs4();
  if (points.isEmpty()) {
    tile->setFont(theme::iconFont(size * 5 / 8));
    tile->setText(theme::iconGlyph("public"));
    return;
  }
  QString letters;
  for (uint point : points) {
    if (point >= 0x1F1E6 && point <= 0x1F1FF) letters.append(QChar('A' + (point - 0x1F1E6)));
  }
  const bool isCountry = letters.size() == 2 && points.size() == 2;
  // The letters follow the tile's size, so they take the computed-size font, not a token.
  tile->setFont(theme::font(isCountry ? size * 3 / 8 : size / 2, 800));
  tile->setText(isCountry ? letters : QString::fromStdString(flag));
}

}  // namespace kivo
