/*
 * The same colour and rouble helpers, plus the discount a yearly tariff gives against paying
 * monthly for twelve months.
 */
#include "app/core/commerce/commerce.h"

#include <cmath>

namespace kivo::commerce {

QColor orangeAccent() { return QColor::fromRgba(0xFFFB923C); }

QColor familyBadgeBorder() {
  QColor c = QColor::fromRgba(0xFF5B3FE0);
  c.setAlphaF(0.3f);
  return c;
}

std::optional<int64_t> yearDiscount(const std::optional<Tariff>& monthly,
                                    const std::optional<Tariff>& yearly) {
  // There is no discount when either tariff is absent, the monthly price is zero or negative, or
  // the year costs at least twelve months.
  if (!monthly || !yearly || monthly->price <= 0) return std::nullopt;
  const int64_t twelve = 12 * monthly->price;
  if (yearly->price >= twelve) return std::nullopt;
  // Rounded percentage saved, e.g. monthly 199 and yearly 1990: twelve months cost 2388, 1990/2388
  // ≈ 0.833, so the discount is 17.
  return static_cast<int64_t>(std::llround(
      (1.0 - static_cast<double>(yearly->price) / static_cast<double>(twelve)) * 100.0));
}

QString rub(int64_t amount) { return QString::number(amount) + QStringLiteral(" ₽"); }

}  // namespace kivo::commerce
