#pragma once

// What the plan picker, the checkout sheet, the payment page and the news page share: the
// colours the theme does not carry, the period of a tariff, the year's saving and rouble
// amounts.

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>

#include "app/core/api/records.h"

namespace kivo::commerce {

// News accent for "orange"; the badge border of the family card (at 30 %).
QColor orangeAccent();
QColor familyBadgeBorder();

// A tariff of at most 60 days is paid by the month, a longer one by the year.
inline bool isMonthTariff(int64_t durationDays) { return durationDays <= 60; }

// The saving of the year tariff against twelve months, in whole percent; none without both
// tariffs, for a free month, or when the year costs twelve months or more.
std::optional<int64_t> yearDiscount(const std::optional<Tariff>& monthly,
                                    const std::optional<Tariff>& yearly);

// "199 ₽"
QString rub(int64_t amount);

}  // namespace kivo::commerce
