#include "ui/common/money.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace vendrika {

std::int64_t toCents(double shillings) {
  // The shortest fixed-point text that reads back as the amount; rounding on its digits, not on
  // the binary value, makes 1.005 round up as the reader of "1.005" expects.
  char buf[512];
  const auto [end, error] =
      std::to_chars(buf, buf + sizeof buf, std::fabs(shillings), std::chars_format::fixed);
  if (error != std::errc()) return 0;
  const std::string_view digits(buf, end - buf);
  const auto point = digits.find('.');
  const std::string_view whole = digits.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? "" : digits.substr(point + 1);

  std::int64_t units = 0;
  if (std::from_chars(whole.data(), whole.data() + whole.size(), units).ec != std::errc() ||
      units > INT64_MAX / 100 - 1)
    return 0;
  auto digitAt = [&](std::size_t i) { return i < fraction.size() ? fraction[i] - '0' : 0; };
  std::int64_t cents = units * 100 + digitAt(0) * 10 + digitAt(1);
  if (digitAt(2) >= 5) ++cents;
  return shillings < 0 ? -cents : cents;
}

double fromCents(std::int64_t cents) { return static_cast<double>(cents) / 100; }

bool sameMoney(double a, double b) { return toCents(a) == toCents(b); }

bool moneyCovers(double paid, double owed) { return toCents(paid) >= toCents(owed); }

double moneyDifference(double a, double b) { return fromCents(toCents(a) - toCents(b)); }

}  // namespace vendrika
