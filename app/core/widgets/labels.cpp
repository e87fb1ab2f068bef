/*
 * Builds labels and sets text colours and tooltips so that outside text always shows as plain
 * text. Each label factory sets Qt::PlainText and colours its label through setTextColor.
 */
#include "app/core/widgets/labels.h"

#include <QTextDocument>

#include "app/core/theme/app_theme.h"

#include <QEvent>
#include <QPalette>

namespace kivo {

QLabel* plainLabel(const QString& text, theme::TextStyle style, QWidget* parent, bool wrap) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setFont(theme::font(style));
  label->setWordWrap(wrap);
  setTextColor(label, theme::text());
  return label;
}

void wrapInGivenWidth(QLabel* label) {
  label->setWordWrap(true);
  // An ignored width lets the layout give the label any width without the text pushing back.
  // Height-for-width makes the layout ask how tall the wrapped text is at that width.
  QSizePolicy wrapping(QSizePolicy::Ignored, QSizePolicy::Preferred);
  wrapping.setHeightForWidth(true);
  label->setSizePolicy(wrapping);
  // Its own minimum is the text wrapped at every word, which a scroll area takes for the page's
  // least height and leaves as empty space below the content; one line is the real least.
  label->setMinimumHeight(label->fontMetrics().lineSpacing());
}

void setPlainToolTip(QWidget* widget, const QString& text) {
  // Text that Qt would not take for markup is set as it is; only text that looks like markup is
  // escaped.
  if (!Qt::mightBeRichText(text)) {
    widget->setToolTip(text);
    return;
  }
  // white-space:pre keeps the text's spaces and line breaks as written once escaping has turned it
  // into HTML.
  widget->setToolTip(QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
                     QStringLiteral("</p>"));
}

void setTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  // All three groups are set, so the colour holds when the window loses focus or the widget is
  // disabled.
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::WindowText, color);
    palette.setColor(group, QPalette::Text, color);
    palette.setColor(group, QPalette::ButtonText, color);
  }
  widget->setPalette(palette);
}

QLabel* mutedLabel(const QString& text, theme::TextStyle style, QWidget* parent) {
  QLabel* label = plainLabel(text, style, parent);
  setTextColor(label, theme::subtitle());
  return label;
}

QLabel* iconLabel(const QString& iconName, int size, QColor color, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(theme::iconFont(size));
  label->setText(theme::iconGlyph(iconName));
  label->setAlignment(Qt::AlignCenter);
  label->setFixedSize(size, size);
  setTextColor(label, color.isValid() ? color : theme::text());
  return label;
}

}  // namespace kivo
