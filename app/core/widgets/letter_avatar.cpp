/*
 * Paints a rounded-square gradient, then lets QLabel draw its text (a letter or an icon glyph)
 * centred on top. The fill and corner radius are fixed at construction, and setIcon only swaps the
 * font and text.
 */
#include "app/core/widgets/letter_avatar.h"

#include <QPainter>
#include <QPainterPath>

#include "app/core/theme/app_theme.h"
#include "app/core/widgets/labels.h"

namespace kivo {

LetterAvatar::LetterAvatar(int size, int radius, Fill fill, const QFont& letterFont,
                           const QColor& letterColor, QWidget* parent)
    : QLabel(parent), _radius(radius), _fill(fill) {
  setFixedSize(size, size);
  setAlignment(Qt::AlignCenter);
  setTextFormat(Qt::PlainText);
  setFont(letterFont);
  setTextColor(this, letterColor);
}

void LetterAvatar::setIcon(const QString& iconName, int pixelSize) {
  setFont(theme::iconFont(pixelSize));
  setText(theme::iconGlyph(iconName));
}

void LetterAvatar::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  QPainterPath path;
  path.addRoundedRect(box, _radius, _radius);
  painter.fillPath(path, _fill == Fill::brand ? theme::brandGradient(box)
                                              : theme::accentCardGradient(box));
  // This painter must end before QLabel::paintEvent opens its own painter on the same widget. The
  // base class draws last, so the text lies over the fill.
  painter.end();
  QLabel::paintEvent(event);
}

}  // namespace kivo
