/*
 * Checks that the ways of writing a phone number lead to one stored form, and that anything else
 * gives no value.
 */
#include "ui/common/phone_number.h"

#include <gtest/gtest.h>

namespace vendrika::util {
namespace {

// Spaces, hyphens and one leading plus are ignored. What remains must be nine digits starting with
// 7 or 1, alone or after 0 or 254; 0712 345 678 thus becomes 254712345678. The length is checked
// exactly, so one digit too many or too few is refused, and so is a plus in any other place.
TEST(ValidatePhone, GivesTheTwelveDigitFormOrNothing) {
  const struct {
    const char* phone;
    std::optional<std::string> stored;
  } cases[] = {
      {"0712345678", "254712345678"},
      {"712345678", "254712345678"},
      {"254712345678", "254712345678"},
      {"+254712345678", "254712345678"},
      {"0112345678", "254112345678"},
      {"112345678", "254112345678"},
      {"0712 345 678", "254712345678"},
      {"0712-345-678", "254712345678"},
      {" +254 712 345 678 ", "254712345678"},
      {"+254-112-345-678", "254112345678"},
      {"07123456789", std::nullopt},
      {"071234567", std::nullopt},
      {"1712345678", std::nullopt},
      {"0812345678", std::nullopt},
      {"812345678", std::nullopt},
      {"2547123456789", std::nullopt},
      {"25471234567", std::nullopt},
      {"0712 45678", std::nullopt},
      {"07123x5678", std::nullopt},
      {"2547123456.8", std::nullopt},
      {"++254712345678", std::nullopt},
      {"254+712345678", std::nullopt},
      {"00254712345678", std::nullopt},
      {"447912345678", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(validatePhone(c.phone), c.stored) << '"' << c.phone << '"';
}

}  // namespace
}  // namespace vendrika::util
