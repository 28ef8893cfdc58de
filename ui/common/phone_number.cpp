/*
 * Reduces the accepted ways of writing a phone number to one form, 12 digits starting with 254,
 * and returns nothing for the rest.
 */
#include "ui/common/phone_number.h"

#include <algorithm>

namespace vendrika::util {

std::optional<std::string> validatePhone(std::string_view phone) {
  std::string digits;
  for (char c : phone)
    if (c != ' ' && c != '-') digits += c;
  if (!digits.empty() && digits.front() == '+') digits.erase(0, 1);
  // Must come before the prefix step, which looks at the first digit: "0712 345-678" becomes
  // "712345678", then "254712345678".
  if (digits.size() > 1 && digits[0] == '0' && (digits[1] == '7' || digits[1] == '1')) digits.erase(0, 1);
  if (!digits.empty() && (digits[0] == '7' || digits[0] == '1')) digits.insert(0, "254");
  const bool allDigits =
      std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digits.size() != 12 || !allDigits || digits.compare(0, 3, "254") != 0) return std::nullopt;
  return digits;
}

}  // namespace vendrika::util
