/*
 * Builds a numbered step line: a 24 px tile showing the number in the given colour, then a small
 * subtitle-coloured label that takes the remaining width.
 */
#include "app/core/widgets/step_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/icon_tile.h"
#include "app/core/widgets/labels.h"

namespace kivo::account {

QWidget* stepRow(int number, const QColor& color, const QString& text, QWidget* parent) {
  auto* rowWidget = new QWidget(parent);
  auto* row = new QHBoxLayout(rowWidget);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  auto* badge = iconTile({}, color, 24, rowWidget, QString::number(number));
  badge->setFont(theme::font(theme::kCaptionStrong));
  setTextColor(badge, color);
  // Top alignment keeps the badge beside the first line when the label is taller than it.
  row->addWidget(badge, 0, Qt::AlignTop);
  auto* label = plainLabel(text, theme::kBodySmall, rowWidget);
  setTextColor(label, theme::subtitle());
  row->addWidget(label, 1);
  return rowWidget;
}

}  // namespace kivo::account
