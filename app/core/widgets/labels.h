#pragma once

// Outside text (account names, chat texts, backend messages) is always shown as plain text: these
// labels set Qt::PlainText, and tooltips go through setPlainToolTip, which escapes what Qt would
// take for markup.

#include <QColor>
#include <QLabel>
#include <QString>

#include "app/core/theme/text_styles.h"

class QWidget;

namespace kivo {

// Plain-text labels (outside text is never rich text) and icon glyph labels.

// A label that always shows plain text (Qt::PlainText), word-wrapped when asked.
QLabel* plainLabel(const QString& text, theme::TextStyle style = theme::kBody,
                   QWidget* parent = nullptr, bool wrap = true);
// Word-wraps `label` in whatever width its layout gives it and asks for none, so a long text
// grows the label downwards and never widens its page; set its font first.
void wrapInGivenWidth(QLabel* label);
// Sets the text colour of a label (or any widget that draws with its palette's WindowText/Text).
void setTextColor(QWidget* widget, const QColor& color);
// Shows outside text as a tooltip exactly as written: Qt renders a tooltip that looks like markup
// as rich text (which would load <img src=file:...>), so such text goes out escaped.
void setPlainToolTip(QWidget* widget, const QString& text);

// A plain label in the muted subtitle colour.
QLabel* mutedLabel(const QString& text, theme::TextStyle style = theme::kBodySmall,
                   QWidget* parent = nullptr);

// A Material icon glyph as a label, `size` pixels square (icons are sized, not text-styled).
QLabel* iconLabel(const QString& iconName, int size = 20, QColor color = QColor(),
                  QWidget* parent = nullptr);

}  // namespace kivo
