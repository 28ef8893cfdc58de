/*
 * Slices a fixed-width run of 14 digits at set offsets and lets the C library turn the parts into
 * epoch milliseconds.
 */
#include "ui/common/mpesa_time.h"

#include <algorithm>
#include <ctime>

namespace vendrika::util {

std::optional<double> convertMpesaTime(std::string_view mpesaTime) {
  if (mpesaTime.size() != 14 ||
      !std::all_of(mpesaTime.begin(), mpesaTime.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  auto part = [&](std::size_t from, std::size_t length) {
    int value = 0;
    for (char c : mpesaTime.substr(from, length)) value = value * 10 + (c - '0');
    return value;
  };
  std::tm local{};
  // tm counts years from 1900 and months from 0, so "20240305..." gives tm_year 124 and tm_mon 2.
  local.tm_year = part(0, 4) - 1900;
  local.tm_mon = part(4, 2) - 1;
  local.tm_mday = part(6, 2);
  local.tm_hour = part(8, 2);
  local.tm_min = part(10, 2);
  local.tm_sec = part(12, 2);
  local.tm_isdst = -1;  // let the zone rules decide, as a local date does
  return static_cast<double>(std::mktime(&local)) * 1000;
}

}  // namespace vendrika::util
