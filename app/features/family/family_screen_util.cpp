/*
 * Lays out the family pages' shared scrolling column inside a content widget, and refreshes family
 * data by invalidating familyProvider before subscriptionProvider in one call.
 */
#include "app/features/family/family_screen_util.h"

#include <QVBoxLayout>
#include <QWidget>

#include "app/core/providers/providers.h"
#include "app/core/theme/app_theme.h"

namespace kivo {

QVBoxLayout* pageColumn(QWidget* content) {
  content->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(theme::kPagePadding, 8, theme::kPagePadding, 24);
  column->setSpacing(14);
  return column;
}

void refreshFamily(Container& container) {
  container.invalidate(familyProvider);
  container.invalidate(subscriptionProvider);
}

}  // namespace kivo
