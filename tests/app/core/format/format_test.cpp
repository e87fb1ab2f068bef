/*
 * Tests the Russian text helpers: byte-limited UTF-8 clipping, plural forms chosen by a number,
 * dates with the month in the genitive case, and remaining-time parts. remainingPartsFrom reads
 * the current time from a virtual TimeSource installed for its test and cleared afterwards.
 */
#include "app/core/format/format.h"

#include <gtest/gtest.h>

#include <QString>

#include "app/core/state/time_source.h"
#include "tests/support/qt_test_support.h"

namespace kivo {
namespace {

using Parts = std::pair<std::string, std::string>;

TEST(ClipUtf8, CutsAtACharacterBoundaryWithAnEllipsisInsideTheLimit) {
  EXPECT_EQ(clipUtf8("короткий", 100), "короткий");
  EXPECT_EQ(clipUtf8("abcdef", 6), "abcdef");
  // The ellipsis takes three UTF-8 bytes, so a limit of 6 leaves three bytes of text, giving
  // "abc…". A limit of 2 cannot even hold the ellipsis, so the result is empty (316).
  EXPECT_EQ(clipUtf8("abcdefg", 6), "abc…");
  // "ж" is two bytes: never half of one.
  for (size_t limit = 3; limit <= 12; ++limit) {
    const std::string clipped = clipUtf8("жжжжжжжж", limit);
    EXPECT_LE(clipped.size(), limit) << limit;
    // Round-tripping through QString keeps the bytes unchanged only if they are valid UTF-8, so
    // this catches a cut in the middle of a two-byte letter.
    EXPECT_TRUE(QString::fromStdString(clipped).toStdString() == clipped) << limit;
    EXPECT_TRUE(clipped.ends_with("…")) << limit;
  }
  EXPECT_EQ(clipUtf8("abcdef", 2), "");
}

TEST(RussianPlural, FormsByLastDigits) {
  struct Case {
    int64_t n;
    std::string form;
  };
  // For non-negative numbers, endings 11 to 14 take the "many" form; otherwise a last digit of 1
  // takes the singular and 2 to 4 the "few" form. So 21 is singular but 111 is "many". The
  // negative cases fix the current output: -1 and -2 give "many", -9 the singular.
  const std::vector<Case> cases = {{1, "день"},  {2, "дня"},    {4, "дня"},    {5, "дней"},
                                   {11, "дней"}, {12, "дней"},  {14, "дней"},  {21, "день"},
                                   {22, "дня"},  {111, "дней"}, {101, "день"}, {0, "дней"},
                                   {-1, "дней"}, {-2, "дней"},  {-9, "день"},  {1001, "день"}};
  for (const auto& c : cases) EXPECT_EQ(pluralUnit(c.n, PluralUnit::days), c.form) << c.n;
  EXPECT_EQ(pluralUnit(3, PluralUnit::years), "года");
  EXPECT_EQ(pluralUnit(5, PluralUnit::years), "лет");
  EXPECT_EQ(pluralUnit(1, PluralUnit::months), "месяц");
  EXPECT_EQ(pluralUnit(7, PluralUnit::hours), "часов");
  EXPECT_EQ(pluralUnit(23, PluralUnit::minutes), "минуты");
}

TEST(FormatDate, DayMonthGenitiveYear) {
  EXPECT_EQ(formatDate(QDate(2026, 3, 5)), "5 марта 2026");
  EXPECT_EQ(formatDate(QDate(2027, 1, 1)), "1 января 2027");
  EXPECT_EQ(formatDate(QDateTime(QDate(2026, 12, 31), QTime(23, 59))), "31 декабря 2026");
}

TEST(RemainingParts, DayCounts) {
  // Below 60 days the count stays in days, from 60 to 364 it is shown in months, and from 365 in
  // years. For example, 112 gives 3 months, 364 gives 12, and 1825 gives 5 years; no value shows
  // the infinity sign.
  const std::vector<std::pair<std::optional<int64_t>, Parts>> cases = {
      {std::nullopt, {"∞", "бессрочно"}},
      {0, {"0", "дней"}},
      {1, {"1", "день"}},
      {11, {"11", "дней"}},
      {21, {"21", "день"}},
      {22, {"22", "дня"}},
      {59, {"59", "дней"}},
      {-3, {"-3", "дней"}},
      {60, {"2", "месяца"}},
      {112, {"3", "месяца"}},
      {364, {"12", "месяцев"}},
      {365, {"1", "год"}},
      {1825, {"5", "лет"}},
  };
  for (const auto& [days, parts] : cases) {
    EXPECT_EQ(remainingParts(days), parts) << days.value_or(-999);
  }
}

TEST(RemainingPartsFrom, TimeLeftByTheClock) {
  test::ensureCoreApplication();
  const QDateTime now(QDate(2026, 3, 1), QTime(12, 0));
  VirtualTimeSource clock(now);
  TimeSource::setCurrent(&clock);
  struct Case {
    qint64 secondsLeft;
    std::optional<int64_t> days;
    Parts parts;
  };
  // Less than a day left is counted by the clock and rounded up: 30 s shows 1 minute, 90 s shows 2
  // minutes, 5 h 1 min shows 6 hours and 86399 s shows 24 hours. An end at or before now gives 0
  // days whatever the day count. A day or more uses the caller's count, so 400 days by the clock
  // with 1 passed shows 1 day.
  const std::vector<Case> cases = {
      {30, 0, {"1", "минута"}},           {90, 0, {"2", "минуты"}},   {3600, 0, {"1", "час"}},
      {5 * 3600 + 60, 0, {"6", "часов"}}, {86399, 0, {"24", "часа"}}, {0, 10, {"0", "дней"}},
      {-60, 10, {"0", "дней"}},           {86400, 22, {"22", "дня"}},  // a day or more: the
                                                                       // caller's day count
      {400 * 86400, 1, {"1", "день"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(remainingPartsFrom(now.addSecs(c.secondsLeft), c.days), c.parts) << c.secondsLeft;
  }
  EXPECT_EQ(remainingPartsFrom(std::nullopt, 365), (Parts{"1", "год"}));
  EXPECT_EQ(remainingPartsFrom(std::nullopt, std::nullopt), (Parts{"∞", "бессрочно"}));
  // Clearing the global time source keeps later tests from reading this virtual clock.
  TimeSource::setCurrent(nullptr);
}

}  // namespace
}  // namespace kivo
