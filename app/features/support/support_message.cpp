/*
 * Builds the plain-text support message, one line per item and each ended by a line break: the
 * problem, the device, the restart answer if given, the subscription if known, the steps already
 * tried, the comment, and a fixed source line. supportProblemTitle serves both as the category
 * label in the message and as the title the troubleshooter shows on its cards and steps. Optional
 * parts are left out entirely instead of being written as empty lines.
 */
#include "app/features/support/support_message.h"

namespace kivo {

QString supportProblemTitle(SupportProblem problem) {
  switch (problem) {
    case SupportProblem::connection:
      return QStringLiteral("Не работает или медленно");
    case SupportProblem::telegram:
      return QStringLiteral("Не работает Telegram");
    case SupportProblem::payment:
      return QStringLiteral("Оплатил, но нет подписки");
    case SupportProblem::other:
      return QStringLiteral("Другой вопрос");
  }
  // Reached only for a value outside the four enumerators, which gives an empty title.
  return {};
}

QString _fmtDate(const QDateTime& time) {
  return time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
}

QString composeSupportMessage(std::optional<SupportProblem> problem,
                              const ChecklistAnswers& answers,
                              const std::optional<Subscription>& subscription,
                              const QString& tried) {
  QString m;
  m += QStringLiteral("Проблема: ") +
       (problem ? supportProblemTitle(*problem) : QStringLiteral("—")) + '\n';
  m +=
      QStringLiteral("Устройство: ") + answers.device.value_or(QStringLiteral("не указано")) + '\n';
  // The line appears only when the question was answered, so an unanswered question and a "no"
  // answer read differently.
  if (answers.restarted) {
    m += QStringLiteral("Перезапускал приложение: ") +
         (*answers.restarted ? QStringLiteral("да") : QStringLiteral("нет")) + '\n';
  }
  // With no record there is no subscription line at all; an inactive record gives a single line
  // without dates.
  if (subscription) {
    if (subscription->isActive()) {
      m += QStringLiteral("Подписка: активна");
      if (subscription->expire) m += QStringLiteral(" до ") + _fmtDate(*subscription->expire);
      // For example, an active record with 12 days left adds " (12 дн.)" after the date, or right
      // after "активна" when there is no expiry.
      if (subscription->daysLeft) {
        m += QStringLiteral(" (") + QString::number(*subscription->daysLeft) +
             QStringLiteral(" дн.)");
      }
      m += '\n';
    } else {
      m += QStringLiteral("Подписка: не активна\n");
    }
  }
  if (!tried.isEmpty()) m += QStringLiteral("Уже пробовал: ") + tried + '\n';
  // Trimmed first, so a comment made only of spaces or line breaks adds no line.
  const QString comment = answers.comment.trimmed();
  if (!comment.isEmpty()) m += QStringLiteral("Комментарий: ") + comment + '\n';
  m += QStringLiteral("Источник: приложение\n");
  return m;
}

}  // namespace kivo
