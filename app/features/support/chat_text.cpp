#include "app/features/support/chat_text.h"

namespace kivo::support_chat {

namespace {

const char* const kMonths[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                               "июля",   "августа", "сентября", "октября", "ноября", "декабря"};

}  // namespace

bool hasText(const std::string& text) {
  return text.find_first_not_of(" \t\r\n\v\f") != std::string::npos &&
         !QString::fromStdString(text).trimmed().isEmpty();
}

QString dayLabel(const QDate& day, const QDate& today) {
  const qint64 days = day.daysTo(today);
  if (days == 0) return QStringLiteral("Сегодня");
  if (days == 1) return QStringLiteral("Вчера");
  QString text = QString::number(day.day()) + ' ' + QString::fromUtf8(kMonths[day.month() - 1]);
  if (day.year() != today.year()) text += ' ' + QString::number(day.year());
  return text;
}

QString timeLabel(const QDateTime& time) { return time.toString(QStringLiteral("HH:mm")); }

}  // namespace kivo::support_chat
