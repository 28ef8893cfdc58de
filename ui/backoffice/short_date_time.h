#pragma once
// The short date-and-time form of log entries ("5/6/24, 2:30 PM"): month/day/two-digit year,
// then the hour on a 12-hour clock, minutes and AM or PM, in the server's local time zone.
#include <cstdint>
#include <string>

namespace vendrika {

std::string shortDateTime(std::int64_t ms);

}  // namespace vendrika
