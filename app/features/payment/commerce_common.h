#pragma once

// Small pieces the plan picker, the checkout sheet, the payment page and the news page share:
// the colours the theme does not carry, the period of a tariff, rouble amounts and the runner
// of tasks nobody awaits.

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <string>

namespace kivo::commerce {

// News accent for "orange"; the badge border of the family card (at 30 %).
QColor orangeAccent();
QColor familyBadgeBorder();

// A tariff of at most 60 days is paid by the month, a longer one by the year.
inline bool isMonthTariff(int64_t durationDays) { return durationDays <= 60; }

// "199 ₽"
QString rub(int64_t amount);

// The failure's own text: an ApiException's message, any other exception's what().
QString failureText(const std::exception& error);

// Runs `task` without anyone awaiting it: a failure is written to the log under `what` and,
// when `view` is still there, shown on its page's message bar.
void launch(QCoro::Task<void> task, std::string what, QPointer<QWidget> view = {});

}  // namespace kivo::commerce
