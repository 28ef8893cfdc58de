#pragma once
// How numbers are shown on screen. Money is never rounded in arithmetic, only here.
#include <string>

namespace vendrika::util {

// Decimal text in Kenyan English: "," between groups of three integer digits, "." before the
// fraction, at least one integer digit and between `minFraction` and `maxFraction` fraction
// digits. The shortest decimal form of the number is rounded half away from zero, so 1.005 gives
// "1.01"; a value that rounds to zero has no sign. Not finite: "∞", "-∞" (NaN too shows "∞").
std::string formatDecimal(double value, int minFraction, int maxFraction);

// Totals, balances and bill-panel amounts: exactly two decimals ("1,234.50", "0.00").
std::string formatMoney(double value);

// Quantities, unit prices and small totals: grouping and up to three decimals ("1,234.568", "2").
std::string formatPlain(double value);

// The number as JavaScript prints it, with "," between the groups of three digits of its
// whole-number part; the fraction is left as it is ("1,234.5678").
std::string formatNumberWithCommas(double value);

// Two-digit text for clock and date parts: below 10 a "0" goes in front ("07"), else as is.
std::string makeDoubleDigit(double value);

}  // namespace vendrika::util
