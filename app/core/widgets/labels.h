#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

class QWidget;

namespace kivo {

// Plain-text labels (outside text is never rich text) and icon glyph labels.

// A label that always shows plain text (Qt::PlainText), word-wrapped when asked.
QLabel* plainLabel(const QString& text, int pixelSize = 14, int weight = 400,
                   QWidget* parent = nullptr, bool wrap = true);
// Sets the text colour of a label (or any widget that draws with its palette's WindowText/Text).
void setTextColor(QWidget* widget, const QColor& color);

// A Material icon glyph as a label.
QLabel* iconLabel(const QString& iconName, int size = 20, QColor color = QColor(),
                  QWidget* parent = nullptr);

}  // namespace kivo
