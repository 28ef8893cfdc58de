#pragma once
// The short date-and-time forms of the back office, in the server's local time zone, on a
// 12-hour clock without seconds.
#include <cstdint>
#include <string>

namespace vendrika {

// Log entries: month/day/two-digit year, hour:minutes and AM or PM ("5/6/24, 2:30 PM").
std::string shortDateTime(std::int64_t ms);

// Client transactions: day/month/two-digit year, hour:minutes, then AM or PM after a hyphen
// ("6/5/24 2:30-PM").
std::string dayMonthTime(std::int64_t ms);

// Archived bills: two-digit hour:minutes and AM or PM, then the day and the abbreviated month
// ("02:30 PM, 6 May").
std::string timeDayMonth(std::int64_t ms);

}  // namespace vendrika
