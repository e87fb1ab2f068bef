#include "app/core/widgets/labels.h"

#include "app/core/theme/app_theme.h"

#include <QEvent>
#include <QPalette>

namespace kivo {

QLabel* plainLabel(const QString& text, int pixelSize, int weight, QWidget* parent, bool wrap) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setFont(theme::font(pixelSize, weight));
  label->setWordWrap(wrap);
  setTextColor(label, theme::text());
  return label;
}

void setTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::WindowText, color);
    palette.setColor(group, QPalette::Text, color);
    palette.setColor(group, QPalette::ButtonText, color);
  }
  widget->setPalette(palette);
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
