/*
 * Makes a card-title plain label in the theme's text colour, used as a bold section heading.
 */
#include "app/core/widgets/section_title.h"

#include <QLabel>

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/labels.h"

namespace kivo::account {

QLabel* sectionTitle(const QString& text, QWidget* parent) {
  auto* label = plainLabel(text, theme::kCardTitle, parent);
  setTextColor(label, theme::text());
  return label;
}

}  // namespace kivo::account
