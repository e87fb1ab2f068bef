#pragma once

// The support message the troubleshooter composes from the chosen problem, the checklist's
// answers and the subscription.

#include <QDateTime>
#include <QString>

#include <optional>

#include "app/core/api/records.h"

namespace kivo {

enum class SupportProblem { connection, telegram, payment, other };

// The card title, also the category's label in the message.
QString supportProblemTitle(SupportProblem problem);

struct ChecklistAnswers {
  std::optional<QString> device;
  std::optional<bool> restarted;
  QString comment;  // as typed
};

// Two-digit day, two-digit month and year, separated by points, in local time.
QString _fmtDate(const QDateTime& time);

// The support message, every line ended by a line break. `subscription` only when the record
// was at hand.
QString composeSupportMessage(std::optional<SupportProblem> problem,
                              const ChecklistAnswers& answers,
                              const std::optional<Subscription>& subscription,
                              const QString& tried);

}  // namespace kivo
