#pragma once

// What the plan picker, the checkout sheet, the payment page and the news page share: the
// colours the theme does not carry, the period of a tariff and rouble amounts.

#include <QColor>
#include <QString>

#include <cstdint>

namespace kivo::commerce {

// News accent for "orange"; the badge border of the family card (at 30 %).
QColor orangeAccent();
QColor familyBadgeBorder();

// A tariff of at most 60 days is paid by the month, a longer one by the year.
inline bool isMonthTariff(int64_t durationDays) { return durationDays <= 60; }

// "199 ₽"
QString rub(int64_t amount);


}  // namespace kivo::commerce
