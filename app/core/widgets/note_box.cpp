/*
 * Builds a rounded box tinted with the given colour, with an info icon on the left, aligned to the
 * top, and muted small text that stretches over the rest of the row.
 */
#include "app/core/widgets/note_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/icon_tile.h"
#include "app/core/widgets/labels.h"

namespace kivo::account {

QWidget* noteBox(const QString& text, const QColor& color, QWidget* parent) {
  auto* box = new QWidget(parent);
  // The object name scopes the style sheet to the box alone, so its background and border do not
  // cascade to the labels inside. WA_StyledBackground lets a plain QWidget paint that background.
  box->setObjectName(QStringLiteral("noteBox"));
  box->setAttribute(Qt::WA_StyledBackground);
  box->setStyleSheet(QStringLiteral("#noteBox { background: %1; border: 1px solid %2; "
                                    "border-radius: 12px; }")
                         .arg(theme::withAlpha(color, 0.10).name(QColor::HexArgb),
                              theme::withAlpha(color, 0.30).name(QColor::HexArgb)));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(12, 10, 12, 10);
  row->setSpacing(10);
  row->addWidget(iconLabel(QStringLiteral("info"), 18, color, box), 0, Qt::AlignTop);
  auto* label = plainLabel(text, theme::kBodySmall, box);
  setTextColor(label, theme::subtitle());
  row->addWidget(label, 1);
  return box;
}

}  // namespace kivo::account
