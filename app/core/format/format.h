#pragma once

// Russian date and time-left texts.

#include <QDate>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace kivo {

// Outside texts (backend messages, chat and news) are shown and logged at most this long. Chat
// bodies keep room for a whole diagnostics report, which travels as one message.
inline constexpr size_t kMaxShownDetailBytes = 1000;
inline constexpr size_t kMaxShownMessageBytes = 256 * 1024;
inline constexpr size_t kMaxLoggedMessageBytes = 1000;

// `text` cut to at most `maxBytes` bytes at a character boundary, with "…" when cut (the
// ellipsis counts into the limit).
std::string clipUtf8(std::string text, size_t maxBytes);

enum class PluralUnit { years, months, days, hours, minutes };

// The Russian plural form of `unit` for `n` (one, few, many by the last digit and the last two
// digits, taken as non-negative remainders).
std::string pluralUnit(int64_t n, PluralUnit unit);

// "5 марта 2026": day, month name in the genitive, year; the date's own fields as they are.
// The month's name as a date writes it ("марта" for 3); empty outside 1..12.
const char* genitiveMonth(int month);
std::string formatDate(const QDate& date);
std::string formatDate(const QDateTime& dateTime);
// "Сегодня", "Вчера", "5 марта" or "5 марта 2025" by calendar days, so a daylight-saving
// change never makes yesterday "today" or two days ago "yesterday".
QString dayLabel(const QDate& day, const QDate& today);

// (number text, unit text) of a day count; no value gives ("∞", "бессрочно").
std::pair<std::string, std::string> remainingParts(std::optional<int64_t> days);

// Hours or minutes when less than a day is left until `endTime` (by the current time of the
// time source); otherwise the day count as in remainingParts.
std::pair<std::string, std::string> remainingPartsFrom(std::optional<QDateTime> endTime,
                                                       std::optional<int64_t> days);

// A byte count for the traffic figures: below 1024 "N Б", else КБ, МБ, ГБ or ТБ with one decimal
// below 100 and none from 100 on ("1.5 КБ", "100 КБ", "1024 ТБ").
std::string _fmtBytes(int64_t bytes);

// A connection time as hours:minutes:seconds, each at least two digits, hours not wrapped at 24
// ("00:00:00", "01:02:05", "100:00:00"). Negative durations count as zero.
std::string _fmtDuration(std::chrono::milliseconds duration);

}  // namespace kivo
