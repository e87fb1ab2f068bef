#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace kivo::account {

// A square tile with a Material icon (or, when `glyph` is set, that text) on the colour at 14 %.
QLabel* iconTile(const QString& iconName, const QColor& color, int size = 42,
                 QWidget* parent = nullptr, const QString& glyph = {});

}  // namespace kivo::account
