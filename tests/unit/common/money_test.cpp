/*
 * Checks that amounts held as doubles are rounded to whole cents before they are compared or
 * subtracted. Results are compared exactly, without a tolerance, so leftover binary error would
 * fail the test.
 */
#include "ui/common/money.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vendrika {
namespace {

// 1.005 is stored slightly below its written value, so multiplying by 100 and rounding would give
// 100; the expected 101 follows the decimal digits. Halves go away from zero, and values that are
// not finite or do not fit give 0.
TEST(Money, CentsAreRoundedAsTheScreenRoundsThem) {
  const struct {
    double shillings;
    std::int64_t cents;
  } cases[] = {
      {3 * 1.10, 330}, {0.1 + 0.2, 30}, {3.30, 330},  {1.005, 101},     {-1.005, -101},
      {2.675, 268},    {0.994, 99},     {0.995, 100}, {0.004, 0},       {-0.004, 0},
      {1e-7, 0},       {0, 0},          {12, 1200},   {-250.5, -25050}, {123456789.12, 12345678912},
      {NAN, 0},        {INFINITY, 0},   {1e300, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(toCents(c.shillings), c.cents) << c.shillings;
  EXPECT_EQ(fromCents(330), 3.3);
  EXPECT_EQ(fromCents(-5), -0.05);
}

// Covering is also decided in cents: 99.995 rounds to 100.00, so 100 covers it with nothing left
// over.
TEST(Money, ComparedAndSettledToTheCent) {
  const struct {
    double a, b;
    bool same;
    bool aCoversB;
    double difference;
  } cases[] = {
      {3.30, 3 * 1.10, true, true, 0},     {3 * 1.10, 3.30, true, true, 0},
      {0.3, 0.1 + 0.2, true, true, 0},     {3.29, 3.30, false, false, -0.01},
      {3.31, 3 * 1.10, false, true, 0.01}, {100, 99.995, true, true, 0},
      {500, 320.7, false, true, 179.3},    {0, 0, true, true, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sameMoney(c.a, c.b), c.same) << c.a << " and " << c.b;
    EXPECT_EQ(moneyCovers(c.a, c.b), c.aCoversB) << c.a << " for " << c.b;
    EXPECT_EQ(moneyDifference(c.a, c.b), c.difference) << c.a << " less " << c.b;
  }
}

}  // namespace
}  // namespace vendrika
