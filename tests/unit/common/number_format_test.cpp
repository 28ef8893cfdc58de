/*
 * Checks how numbers are turned into text for display, comparing whole strings. The formatters
 * differ in their decimals: formatMoney shows two, formatPlain rounds to at most three, and
 * formatNumberWithCommas keeps the digits as they are.
 */
#include "ui/common/number_format.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vendrika::util {
namespace {

struct Case {
  double value;
  const char* expected;
};

// Rounding comes before grouping and before the sign is chosen. So 999.995 carries over to
// 1,000.00 and gains a comma, and -0.001 becomes 0.00 without a minus.
TEST(FormatMoney, TwoDecimalsWithGrouping) {
  const Case cases[] = {
      {1234.5, "1,234.50"},   {0, "0.00"},          {-0.0, "0.00"},       {12, "12.00"},
      {100, "100.00"},        {1.005, "1.01"},      {2.675, "2.68"},      {-1.005, "-1.01"},
      {-1234.5, "-1,234.50"}, {0.005, "0.01"},      {0.0049, "0.00"},     {-0.001, "0.00"},
      {9.999, "10.00"},       {999.995, "1,000.00"}, {0.1 + 0.2, "0.30"}, {1234567.891, "1,234,567.89"},
      {1e-7, "0.00"},         {1e21, "1,000,000,000,000,000,000,000.00"},
      {INFINITY, "∞"},        {-INFINITY, "-∞"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatMoney(c.value), c.expected) << c.value;
}

// Trailing zeros are dropped after rounding, so 1.9999 becomes 2 and not 2.000.
TEST(FormatPlain, UpToThreeDecimalsWithGrouping) {
  const Case cases[] = {
      {1234.5678, "1,234.568"}, {2, "2"},         {2.5, "2.5"},         {1.9999, "2"},
      {0.0005, "0.001"},        {0.0004, "0"},    {-0.0001, "0"},       {-1234.5, "-1,234.5"},
      {1000000, "1,000,000"},   {0.1 + 0.2, "0.3"}, {999999.9999, "1,000,000"}, {0.125, "0.125"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatPlain(c.value), c.expected) << c.value;
}

// Nothing is rounded here, so 0.1 + 0.2 shows its full binary error. A value written with an
// exponent, such as 1e21, gets no commas.
TEST(FormatNumberWithCommas, GroupsOnlyTheWholePart) {
  const Case cases[] = {
      {1234567, "1,234,567"}, {1234.5678, "1,234.5678"}, {-1234567.25, "-1,234,567.25"}, {999, "999"},
      {1000, "1,000"},        {0, "0"},                  {1e21, "1e+21"},                {0.1 + 0.2, "0.30000000000000004"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatNumberWithCommas(c.value), c.expected) << c.value;
}

TEST(MakeDoubleDigit, PadsBelowTen) {
  const Case cases[] = {{7, "07"}, {0, "00"}, {10, "10"}, {12, "12"}, {59, "59"}};
  for (const auto& c : cases) EXPECT_EQ(makeDoubleDigit(c.value), c.expected) << c.value;
}

}  // namespace
}  // namespace vendrika::util
