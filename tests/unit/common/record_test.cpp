/*
 * Pins how numbers become text and how text becomes a number, both by JavaScript's rules. jsNumber
 * prints a double; num and numberFromText read the other way and part ways on unreadable text: num
 * gives 0, while numberFromText gives an empty optional. num can also be given a field name, and
 * then reads that field of a record.
 */
#include "ui/common/record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vendrika {
namespace {

// Expected texts are what ECMAScript's Number::toString gives.
TEST(JsNumber, PrintsAsJavaScriptDoes) {
  // The switches of notation come in pairs: 1e20 is written out in digits but 1e21 takes an
  // exponent, and 1e-6 is a plain decimal but 1e-7 is not. Negative zero prints without its sign.
  const struct {
    double value;
    const char* expected;
  } cases[] = {
      {0.1 + 0.2, "0.30000000000000004"},
      {1e21, "1e+21"},
      {1e20, "100000000000000000000"},
      {1.2345678901234568e20, "123456789012345680000"},
      {1e-6, "0.000001"},
      {1.234e-6, "0.000001234"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {123e-20, "1.23e-18"},
      {123456789012, "123456789012"},
      {-0.0, "0"},
      {0, "0"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {9007199254740992, "9007199254740992"},
      {-1.5, "-1.5"},
      {1234.5, "1234.5"},
      {100, "100"},
      {-2.5e-8, "-2.5e-8"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {INFINITY, "Infinity"},
      {-INFINITY, "-Infinity"},
  };
  for (const auto& c : cases) EXPECT_EQ(jsNumber(c.value), c.expected) << c.expected;
}

// Numeric text counts as JavaScript's Number() reads it; what Number() cannot read counts as 0.
TEST(Num, ReadsTextAsJavaScriptNumberDoes) {
  const struct {
    const char* text;
    double expected;
  } cases[] = {
      {"12", 12},           {" 12.5\n", 12.5},   {"", 0},         {"  ", 0},          {"abc", 0},
      {"12px", 0},          {"5.", 5},           {".5", 0.5},     {".", 0},           {"-3", -3},
      {"+3", 3},            {"1e3", 1000},       {"1e", 0},       {"0x1A", 26},       {"0X1a", 26},
      {"0b101", 5},         {"0o17", 15},        {"-0x1A", 0},    {"+-5", 0},         {"--5", 0},
      {"inf", 0},           {"nan", 0},          {"infinity", 0}, {"Infinity", INFINITY}, {"-Infinity", -INFINITY},
      {"1e400", INFINITY},  {"-1e400", -INFINITY}, {"1e-400", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(num(Json(c.text)), c.expected) << '"' << c.text << '"';
  EXPECT_EQ(num(Json(7.25)), 7.25);
  EXPECT_EQ(num(Json::parse(R"({"price":"40"})"), "price"), 40);
  // A field the record lacks counts as 0, just as unreadable text does.
  EXPECT_EQ(num(Json::parse(R"({"price":"40"})"), "cost"), 0);
}

// Input that must be refused tells text Number() cannot read from a written 0.
TEST(NumberFromText, IsEmptyOnlyWhereNumberReadsNaN) {
  // An optional equals a plain number only when it holds one, so an empty result cannot pass for 0
  // here.
  EXPECT_EQ(numberFromText("0"), 0.0);
  EXPECT_EQ(numberFromText(" 12.5 "), 12.5);
  EXPECT_EQ(numberFromText("-3"), -3.0);
  // "1,200" is refused whole rather than read as 1 up to the comma.
  for (const char* notANumber : {"abc", "12px", ".", "1,200", "--5"})
    EXPECT_EQ(numberFromText(notANumber), std::nullopt) << notANumber;
}

}  // namespace
}  // namespace vendrika
