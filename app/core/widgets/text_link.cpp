/*
 * A link-like text button: accent text, underlined while hovered, darker while pressed and in the
 * hint colour when disabled. Padding around the text lets the focus ring, drawn round the whole
 * widget, clear the letters. The fixed size policy keeps it at its hint.
 */
#include "app/core/widgets/text_link.h"

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/focus_look.h"

#include <QPainter>

namespace kivo {

namespace {
constexpr int kLinkFocusRadius = 8;
// Room round the text, so that the focus ring runs clear of it.
constexpr int kLinkPaddingX = 10;
constexpr int kLinkPaddingY = 6;
}  // namespace

TextLink::TextLink(const QString& label, QWidget* parent) : QAbstractButton(parent) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  FocusLook::follow(this);
  setFont(theme::font(theme::kAction));
  // Hover tracking makes enter and leave repaint, so the underline follows the mouse.
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TextLink::sizeHint() const {
  const QFontMetrics metrics(font());
  // Example: text 80 px wide on an 18 px line gives 100 × 30.
  return {metrics.horizontalAdvance(text()) + 2 * kLinkPaddingX,
          metrics.height() + 2 * kLinkPaddingY};
}

void TextLink::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QFont textFont = font();
  textFont.setUnderline(underMouse());
  painter.setFont(textFont);
  QColor color = theme::accentLight();
  if (!isEnabled()) color = theme::hint();
  // Darkening comes after the disabled choice, so a pressed link darkens whichever colour was
  // picked.
  if (isDown()) color = color.darker(120);
  painter.setPen(color);
  painter.drawText(rect(), Qt::AlignCenter, text());
  if (FocusLook::shown(this)) FocusLook::paint(painter, rect(), kLinkFocusRadius);
}

}  // namespace kivo
