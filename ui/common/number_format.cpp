/*
 * Turns doubles into display text along two paths. formatDecimal rounds on a string of decimal
 * digits, and formatMoney and formatPlain only set its fraction limits. formatNumberWithCommas and
 * makeDoubleDigit start from the text jsNumber gives and do no rounding. Grouping on both paths
 * goes through groupThousands, which must be given digits alone, without sign or point.
 */
#include "ui/common/number_format.h"

#include "ui/common/record.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vendrika::util {

namespace {

// "," between groups of three digits, counted from the right.
std::string groupThousands(std::string_view digits) {
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: in "1234567" before i = 1 (6
    // left) and i = 4 (3 left).
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Adds one unit in the last place of a digit string; answers whether it carried out of the front.
bool incrementDigits(std::string& digits) {
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return false;
    }
    *it = '0';
  }
  // Each digit was 9 and is now 0, so the caller must put a 1 in front: "999" becomes "000", then
  // "1000".
  return true;
}

}  // namespace

std::string formatDecimal(double value, int minFraction, int maxFraction) {
  if (!std::isfinite(value)) return value < 0 ? "-∞" : "∞";
  // The shortest decimal digits that read back as the value, as JavaScript prints them; rounding
  // works on these, not on the binary value, so 1.005 rounds up.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
  std::string_view sci(buf, res.ptr);
  const auto ePos = sci.find('e');
  std::string digits(sci.substr(0, ePos));
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  std::string_view exponentText = sci.substr(ePos + 1);
  if (exponentText.front() == '+') exponentText.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
  // How many digits stand before the point: 1234.5 is 1.2345e+03, so 4 of "12345"; 0.05 is 5e-02,
  // so -1, which puts one zero ahead of the 5 in the fraction.
  const int integerLength = exponent + 1;

  std::string whole;
  std::string fraction;
  if (integerLength > 0) {
    whole = digits.substr(0, std::min<std::size_t>(digits.size(), integerLength));
    whole.resize(integerLength, '0');
    if (static_cast<std::size_t>(integerLength) < digits.size()) fraction = digits.substr(integerLength);
  } else {
    whole = "0";
    fraction = std::string(-integerLength, '0') + digits;
  }

  const int fractionSize = std::min(std::max(minFraction, static_cast<int>(fraction.size())), maxFraction);
  // Looks at the first digit to be cut, so it must run before the resize below.
  const bool roundUp = static_cast<int>(fraction.size()) > fractionSize && fraction[fractionSize] >= '5';
  fraction.resize(fractionSize, '0');
  // Joined so that a carry can cross the point: 9.995 to two places goes "999", "000", "1000",
  // then splits into "10" and "00".
  std::string all = whole + fraction;
  if (roundUp && incrementDigits(all)) all.insert(all.begin(), '1');
  whole = all.substr(0, all.size() - fraction.size());
  fraction = all.substr(whole.size());
  while (static_cast<int>(fraction.size()) > minFraction && fraction.back() == '0') fraction.pop_back();

  // Tested on the rounded digits, so -0.001 to two places gives "0.00" without a minus.
  const bool isZero = all.find_first_not_of('0') == std::string::npos;
  std::string out = value < 0 && !isZero ? "-" : "";
  out += groupThousands(whole);
  if (!fraction.empty()) out += "." + fraction;
  return out;
}

std::string formatMoney(double value) { return formatDecimal(value, 2, 2); }

std::string formatPlain(double value) { return formatDecimal(value, 0, 3); }

std::string formatNumberWithCommas(double value) {
  std::string printed = jsNumber(value);
  const std::size_t start = printed.front() == '-' ? 1 : 0;
  std::size_t end = start;
  while (end < printed.size() && printed[end] >= '0' && printed[end] <= '9') ++end;
  return printed.substr(0, start) + groupThousands(std::string_view(printed).substr(start, end - start)) +
         printed.substr(end);
}

std::string makeDoubleDigit(double value) { return (value < 10 ? "0" : "") + jsNumber(value); }

}  // namespace vendrika::util
