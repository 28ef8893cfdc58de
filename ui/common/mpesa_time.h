#pragma once
// Times in M-Pesa payment confirmations.
#include <optional>
#include <string_view>

namespace vendrika::util {

// Milliseconds since the epoch of an M-Pesa time "YYYYMMDDhhmmss" (month 01 is January), read as
// local time in the process time zone. Nothing unless the text is exactly 14 digits.
std::optional<double> convertMpesaTime(std::string_view mpesaTime);

}  // namespace vendrika::util
