/*
 * Russian display texts for the app: byte-safe UTF-8 clipping, plural unit words, genitive dates,
 * relative day labels, time-left pairs, byte sizes and durations. pluralUnit supplies the unit
 * word for remainingParts and remainingPartsFrom, and genitiveMonth supplies the month for
 * formatDate and dayLabel. remainingPartsFrom reads the current time from TimeSource and falls
 * back to remainingParts once a day or more is left.
 */
#include "app/core/format/format.h"

#include "app/core/state/time_source.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace kivo {

std::string clipUtf8(std::string text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  static constexpr std::string_view kEllipsis = "\u2026";
  // The ellipsis is three UTF-8 bytes, so any limit below three gives an empty string. Example:
  // "привет" (12 bytes) with maxBytes 8 gives cut 5, which is a continuation byte, so cut steps
  // back to 4 and the result is "пр…" (7 bytes).
  if (maxBytes < kEllipsis.size()) return {};
  size_t cut = maxBytes - kEllipsis.size();
  // Back to the first byte of a character (continuation bytes are 10xxxxxx).
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  text += kEllipsis;
  return text;
}

std::string pluralUnit(int64_t n, PluralUnit unit) {
  static const char* const kForms[][3] = {
      {"год", "года", "лет"},   {"месяц", "месяца", "месяцев"}, {"день", "дня", "дней"},
      {"час", "часа", "часов"}, {"минута", "минуты", "минут"},
  };
  // Example: 21 gives r10 1 and r100 21, so "день"; 12 gives r10 2 but r100 12, so "дней"; 3 gives
  // "дня".
  int64_t r10 = ((n % 10) + 10) % 10;
  int64_t r100 = ((n % 100) + 100) % 100;
  int form = 2;
  if (r10 == 1 && r100 != 11) {
    form = 0;
  } else if (r10 >= 2 && r10 <= 4 && (r100 < 12 || r100 > 14)) {
    form = 1;
  }
  // The row order must match the PluralUnit enumerators: years, months, days, hours, minutes.
  return kForms[static_cast<int>(unit)][form];
}

const char* genitiveMonth(int month) {
  static const char* const kMonths[] = {"января",   "февраля", "марта",  "апреля",
                                        "мая",      "июня",    "июля",   "августа",
                                        "сентября", "октября", "ноября", "декабря"};
  return month >= 1 && month <= 12 ? kMonths[month - 1] : "";
}

std::string formatDate(const QDate& date) {
  return std::to_string(date.day()) + " " + genitiveMonth(date.month()) + " " +
         std::to_string(date.year());
}

QString dayLabel(const QDate& day, const QDate& today) {
  // Positive when `day` lies in the past; a future day gives a negative count and falls through to
  // the date text.
  const qint64 days = day.daysTo(today);
  if (days == 0) return QStringLiteral("Сегодня");
  if (days == 1) return QStringLiteral("Вчера");
  QString text = QString::number(day.day()) + ' ' + QString::fromUtf8(genitiveMonth(day.month()));
  if (day.year() != today.year()) text += ' ' + QString::number(day.year());
  return text;
}

std::string formatDate(const QDateTime& dateTime) { return formatDate(dateTime.date()); }

std::pair<std::string, std::string> remainingParts(std::optional<int64_t> days) {
  if (!days) return {"∞", "бессрочно"};
  int64_t d = *days;
  // Years by 365 days, months by 30 days, from 60 days on. Example: 400 gives "1 год", 90 gives "3
  // месяца", 364 gives "12 месяцев", 59 gives "59 дней".
  if (d >= 365) {
    int64_t years = d / 365;
    return {std::to_string(years), pluralUnit(years, PluralUnit::years)};
  }
  if (d < 60) return {std::to_string(d), pluralUnit(d, PluralUnit::days)};
  int64_t months = d / 30;
  return {std::to_string(months), pluralUnit(months, PluralUnit::months)};
}

std::pair<std::string, std::string> remainingPartsFrom(std::optional<QDateTime> endTime,
                                                       std::optional<int64_t> days) {
  if (!endTime) return remainingParts(days);
  int64_t leftMs = TimeSource::current().now().msecsTo(*endTime);
  constexpr int64_t kHourMs = 3'600'000;
  constexpr int64_t kDayMs = 24 * kHourMs;
  // At or after the end the pair is "0 дней", whatever `days` says.
  if (leftMs <= 0) return {"0", pluralUnit(0, PluralUnit::days)};
  if (leftMs < kDayMs) {
    if (leftMs >= kHourMs) {
      // Rounded up, so 90 minutes left (5,400,000 ms) reads "2 часа", and 30 seconds left reads "1
      // минута".
      int64_t hours = (leftMs + kHourMs - 1) / kHourMs;
      return {std::to_string(hours), pluralUnit(hours, PluralUnit::hours)};
    }
    int64_t minutes = (leftMs + 59'999) / 60'000;
    return {std::to_string(minutes), pluralUnit(minutes, PluralUnit::minutes)};
  }
  // A day or more left uses the given day count, not the distance to `endTime`.
  return remainingParts(days);
}

std::string _fmtBytes(int64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " Б";
  static const char* const kUnits[] = {"КБ", "МБ", "ГБ", "ТБ"};
  double v = static_cast<double>(bytes) / 1024.0;
  int unit = 0;
  // Division stops at ТБ, so huge counts stay in ТБ with values above 1024.
  while (v >= 1024.0 && unit < 3) {
    v /= 1024.0;
    ++unit;
  }
  // The decision is taken before rounding: 102399 bytes are 99.999 КБ and read "100.0 КБ".
  // QString::number always writes a point, whatever the process locale.
  return QString::number(v, 'f', v < 100.0 ? 1 : 0).toStdString() + " " + kUnits[unit];
}

std::string _fmtDuration(std::chrono::milliseconds duration) {
  // Truncated to whole seconds before splitting, so 1999 ms reads "00:00:01".
  int64_t total = std::max<int64_t>(0, duration.count() / 1000);
  char text[48];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(total / 3600),
                static_cast<long long>(total / 60 % 60), static_cast<long long>(total % 60));
  return text;
}

}  // namespace kivo
