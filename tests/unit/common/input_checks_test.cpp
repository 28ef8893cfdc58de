/*
 * Checks the two filters for typed input, one judging a single key against the text already in the
 * field and one judging a whole email address. Both are plain yes-or-no functions, so each test is
 * a table of inputs and answers.
 */
#include "ui/common/input_checks.h"

#include <gtest/gtest.h>

namespace vendrika::util {
namespace {

// The first key must be a digit and a second point is refused. Names such as Enter are refused as
// well, because only single characters pass. Without a decimals value the fraction may grow
// freely; with 2, a digit is allowed after 1.2 but not after 1.25.
TEST(NumbersOnly, FiltersKeysOfNumericFields) {
  const struct {
    const char* key;
    const char* current;
    std::optional<int> decimals;
    bool allowed;
  } cases[] = {
      {"5", "", std::nullopt, true},      {".", "", std::nullopt, false},    {"a", "12", std::nullopt, false},
      {"-", "", std::nullopt, false},     {"Enter", "1", std::nullopt, false}, {"12", "", std::nullopt, false},
      {".", "12", std::nullopt, true},    {".", "1.2", std::nullopt, false}, {"5", "1.2", std::nullopt, true},
      {"5", "1.23456", std::nullopt, true}, {"5", "12", 2, true},          {".", "12", 2, true},
      {"5", "1.2", 2, true},              {"5", "1.25", 2, false},           {"5", "1.", 0, false},
      {"0", "1.5", 1, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(numbersOnly(c.key, c.current, c.decimals), c.allowed)
        << "key '" << c.key << "' after '" << c.current << "'";
  }
}

// One at sign is required, with text before it and a dot inside the domain that has text on both
// sides. White space is refused anywhere, including the no-break and ideographic spaces.
TEST(ValidateEmail, AcceptsOnlyNameAtDomainDotPart) {
  const struct {
    const char* email;
    bool valid;
  } cases[] = {
      {"a@b.c", true},          {"john.doe@shop.co.ke", true}, {"a@b..c", true},   {"ä@b.ke", true},
      {"a@b", false},           {"@b.c", false},               {"a@.c", false},    {"a@b.", false},
      {"a b@c.d", false},       {"a@b.c ", false},             {"a@@b.c", false},  {"a@b@c.d", false},
      {"a\u00a0b@c.d", false},  {"a@b\u3000.cd", false},       {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(validateEmail(c.email), c.valid) << c.email;
}

}  // namespace
}  // namespace vendrika::util
