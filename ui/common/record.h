#pragma once
// Records are JSON documents that keep their field order, because exports and tables list
// fields in stored order. Numbers follow the JavaScript number model: one double, integral
// values stored and written without a fraction.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vendrika {

using Json = nlohmann::ordered_json;

// The loose reading pages rely on: a number is itself, numeric text counts as its number
// (leading/trailing blanks allowed, as JavaScript's Number() allows), anything else is 0.
double num(const Json& value);
double num(const Json& record, std::string_view field);
// The number JavaScript's Number() reads from the text ("" and blanks read 0), or nullopt where
// it reads NaN: for input that must be refused rather than counted as 0.
std::optional<double> numberFromText(std::string_view text);

// Text of a field: text as it is, a number as JavaScript prints it, anything else "".
std::string text(const Json& value);
std::string text(const Json& record, std::string_view field);

// JavaScript truthiness of a field value (absent, null, false, 0, NaN and "" are false).
bool truthy(const Json& value);
bool flag(const Json& record, std::string_view field);

// A JSON value for a number: integral values within the safe range become integers, so they
// are written without ".0".
Json number(double value);

// The text JavaScript's String(number) gives: shortest round-trip digits, no trailing ".0",
// exponent form from 1e21 up and below 1e-6, "NaN", "Infinity".
std::string jsNumber(double value);

// `start` plus a numeric field of each record of a list in turn, read loosely (see num).
double sumOf(const Json& records, std::string_view field, double start = 0);

// Field of a record or null when the record is not an object or lacks it.
const Json& field(const Json& record, std::string_view name);

}  // namespace vendrika
