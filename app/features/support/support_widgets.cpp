#include "app/features/support/support_widgets.h"

#include <QLayout>
#include <QPainter>

#include "app/core/theme/app_theme.h"

namespace kivo {

LayoutButton::LayoutButton(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void LayoutButton::finishContent() {
  for (QWidget* child : findChildren<QWidget*>()) {
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  updateGeometry();
}

QSize LayoutButton::sizeHint() const { return layout() ? layout()->sizeHint() : QSize(); }

QSize LayoutButton::minimumSizeHint() const { return layout() ? layout()->minimumSize() : QSize(); }

bool LayoutButton::hasHeightForWidth() const { return layout() && layout()->hasHeightForWidth(); }

int LayoutButton::heightForWidth(int width) const {
  return layout() ? layout()->totalHeightForWidth(width) : -1;
}

void LayoutButton::paintEvent(QPaintEvent*) {}

}  // namespace kivo
