/*
 * Checks commerce::yearDiscount, which compares a yearly tariff with twelve monthly payments and
 * gives the saving as a whole percent. It gives nothing when either tariff is missing, when the
 * year costs the same or more, or when the month is free.
 */
#include "app/core/commerce/commerce.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kivo {
namespace {

// Builds a tariff whose name repeats its id; the other fields keep their defaults.
Tariff tariff(const std::string& id, int64_t price, int64_t days) {
  Tariff t;
  t.id = id;
  t.name = id;
  t.price = price;
  t.durationDays = days;
  return t;
}

TEST(PlanPrices, TheYearSavingAgainstTwelveMonths) {
  struct Case {
    std::optional<Tariff> monthly, yearly;
    std::optional<int64_t> discount;
  };
  // Worked: 12 × 199 = 2388, and (2388 − 1990) / 2388 ≈ 16.7%, which is expected as 17. 12 × 299 =
  // 3588, and 1198 / 3588 ≈ 33.4% gives 33, so the result is rounded to the nearest percent.
  const std::vector<Case> cases = {
      {tariff("m", 199, 30), tariff("y", 1990, 365), 17},
      {tariff("m", 299, 30), tariff("y", 2390, 365), 33},
      {std::nullopt, tariff("y", 1990, 365), std::nullopt},
      {tariff("m", 199, 30), std::nullopt, std::nullopt},
      {tariff("m", 199, 30), tariff("y", 2388, 365), std::nullopt},  // exactly twelve months
      {tariff("m", 199, 30), tariff("y", 3000, 365), std::nullopt},
      {tariff("m", 0, 30), tariff("y", 1990, 365), std::nullopt},  // a free month
  };
  for (const Case& c : cases) EXPECT_EQ(commerce::yearDiscount(c.monthly, c.yearly), c.discount);
}

}  // namespace
}  // namespace kivo
