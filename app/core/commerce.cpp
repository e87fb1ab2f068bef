/*
 * Colour and rouble-amount helpers; the family badge border is the base colour with its alpha set
 * to 30 %.
 */
#include "app/core/commerce.h"

namespace kivo::commerce {

QColor orangeAccent() { return QColor::fromRgba(0xFFFB923C); }

QColor familyBadgeBorder() {
  QColor c = QColor::fromRgba(0xFF5B3FE0);
  c.setAlphaF(0.3f);
  return c;
}

QString rub(int64_t amount) { return QString::number(amount) + QStringLiteral(" ₽"); }

}  // namespace kivo::commerce
