/*
 * Reads JSON values loosely, as JavaScript would, and prints numbers its way. The forms that take
 * a name go through field, which answers a missing field with a shared null, so they need no check
 * of their own. textToNumber serves both num, which turns its NaN into 0, and numberFromText,
 * which turns it into nullopt.
 */
#include "ui/common/record.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cctype>
#include <cstdlib>

namespace vendrika {

namespace {
// Lives as long as the program, so that field can return a reference to it.
const Json kNull;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// JavaScript Number(text): blanks around are ignored, "" is 0, otherwise the whole text must be
// a decimal literal (or Infinity); anything else is NaN, which callers treat as 0.
double textToNumber(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  if (s.empty()) return 0;
  std::string_view body = s;
  bool negative = false;
  if (body.front() == '+' || body.front() == '-') {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (body == "Infinity") return negative ? -INFINITY : INFINITY;
  if (body.size() > 2 && body[0] == '0') {
    const char prefix = static_cast<char>(body[1] | 0x20);
    const int base = prefix == 'x' ? 16 : prefix == 'o' ? 8 : prefix == 'b' ? 2 : 0;
    if (base != 0) {
      // JavaScript allows a sign before decimal literals only: "-0x10" is NaN.
      if (s.front() == '+' || s.front() == '-') return NAN;
      unsigned long long v = 0;
      auto [p, ec] = std::from_chars(body.data() + 2, body.data() + body.size(), v, base);
      if (ec != std::errc() || p != body.data() + body.size()) return NAN;
      return static_cast<double>(v);
    }
  }
  // from_chars would also take a second sign, "inf" and "nan", which JavaScript refuses.
  if (body.empty() || !(std::isdigit(static_cast<unsigned char>(body.front())) || body.front() == '.')) return NAN;
  double v = 0;
  const char* last = body.data() + body.size();
  auto [p, ec] = std::from_chars(body.data(), last, v, std::chars_format::general);
  // Text left over is refused, as in "12px". An out-of-range literal such as "1e999" is still read
  // to its end, so it passes here and gets its value from strtod.
  if (p != last || ec == std::errc::invalid_argument) return NAN;
  // Too large or too small for a double: JavaScript gives Infinity or 0, as strtod does.
  if (ec == std::errc::result_out_of_range) v = std::strtod(std::string(body).c_str(), nullptr);
  return negative ? -v : v;
}
}  // namespace

double num(const Json& value) {
  double v = 0;
  if (value.is_number()) v = value.get<double>();
  else if (value.is_string()) v = textToNumber(value.get_ref<const std::string&>());
  else return 0;
  // Infinity passes through; only NaN becomes 0.
  return std::isnan(v) ? 0 : v;
}

double num(const Json& record, std::string_view name) { return num(field(record, name)); }

std::optional<double> numberFromText(std::string_view text) {
  const double v = textToNumber(text);
  if (std::isnan(v)) return std::nullopt;
  return v;
}

std::string text(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number()) return jsNumber(value.get<double>());
  return "";
}

std::string text(const Json& record, std::string_view name) { return text(field(record, name)); }

bool truthy(const Json& value) {
  if (value.is_null()) return false;
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) {
    double v = value.get<double>();
    return v != 0 && !std::isnan(v);
  }
  if (value.is_string()) return !value.get_ref<const std::string&>().empty();
  return true;
}

bool flag(const Json& record, std::string_view name) { return truthy(field(record, name)); }

Json number(double value) {
  constexpr double kSafe = 9007199254740991.0;
  // Above 2^53 - 1 a double no longer tells neighbouring integers apart. The bound also keeps the
  // cast to int64_t within range.
  if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) <= kSafe) {
    if (value == 0) return Json(0);  // -0 prints as "0" in JavaScript
    return Json(static_cast<std::int64_t>(value));
  }
  return Json(value);
}

std::string jsNumber(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  if (value == 0) return "0";
  // Shortest round-trip digits and decimal exponent, then laid out as ECMAScript's
  // Number::toString does.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  // 1234.5 arrives as "1.2345e+03": digits "12345", exponent 3, so n is 4 and the point goes after
  // the fourth digit.
  std::string sci(buf, res.ptr);
  bool negative = sci[0] == '-';
  if (negative) sci.erase(0, 1);
  auto ePos = sci.find('e');
  std::string digits = sci.substr(0, ePos);
  int exponent = std::atoi(sci.c_str() + ePos + 1);
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;  // position of the decimal point
  std::string out;
  if (k <= n && n <= 21) {
    // 1500 has digits "15" and n = 4, so two zeros follow.
    out = digits + std::string(n - k, '0');
  } else if (0 < n && n <= 21) {
    out = digits.substr(0, n) + "." + digits.substr(n);
  } else if (-6 < n && n <= 0) {
    // 0.00015 has digits "15" and n = -3, so three zeros stand between the point and the digits.
    out = "0." + std::string(-n, '0') + digits;
  } else {
    // 1e21 has n = 22 and prints "1e+21"; 1.5e-7 has n = -6 and prints "1.5e-7".
    out = digits.substr(0, 1);
    if (k > 1) out += "." + digits.substr(1);
    out += (n - 1 >= 0 ? "e+" : "e-") + std::to_string(std::abs(n - 1));
  }
  return negative ? "-" + out : out;
}

// Adds in list order, since a sum of doubles can depend on it. A value that is not a list leaves
// `start` unchanged.
double sumOf(const Json& records, std::string_view name, double start) {
  double sum = start;
  if (records.is_array())
    for (const Json& record : records) sum += num(record, name);
  return sum;
}

// The reference points into `record` or at kNull, so it must not be kept after the record changes
// or goes.
const Json& field(const Json& record, std::string_view name) {
  if (!record.is_object()) return kNull;
  auto it = record.find(name);
  return it == record.end() ? kNull : *it;
}

}  // namespace vendrika
