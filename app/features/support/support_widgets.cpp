#include "app/features/support/support_widgets.h"

#include <QLayout>
#include <QPainter>

#include "app/core/theme/app_theme.h"

namespace kivo {

OutlineButton::OutlineButton(const QString& icon, const QString& label, int height, QWidget* parent)
    : QAbstractButton(parent), _icon(icon), _height(height) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
  setFont(theme::font(theme::kButtonLabelSmall));
  setFixedHeight(height);
}

QSize OutlineButton::sizeHint() const {
  return {fontMetrics().horizontalAdvance(text()) + 64, _height};
}

void OutlineButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill(255, 255, 255, isDown() ? 0x24 : (underMouse() ? 0x18 : 0x0F));
  p.setBrush(fill);
  p.setPen(QPen(hasFocus() ? theme::accentLight() : theme::messageBorder(), 1));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::kButtonRadius,
                    theme::kButtonRadius);
  const QFontMetrics labelMetrics(font());
  const int iconSize = 20;
  const int gap = 8;
  const int total = iconSize + gap + labelMetrics.horizontalAdvance(text());
  const int left = (width() - total) / 2;
  p.setPen(Qt::white);
  p.setFont(theme::iconFont(iconSize));
  p.drawText(QRect(left, 0, iconSize, height()), Qt::AlignCenter, theme::iconGlyph(_icon));
  p.setFont(font());
  p.drawText(QRect(left + iconSize + gap, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
             text());
}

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
