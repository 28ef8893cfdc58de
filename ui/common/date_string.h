#pragma once
// A moment written the way a browser writes a date in full, in the device's local time:
// "Sun Dec 13 2026 15:04:05 GMT+0300 (East Africa Time)". File names of downloads carry it.
#include <cstdint>
#include <ctime>
#include <string>

namespace vendrika::util {

std::string dateString(std::int64_t ms);

// Month, day, hour and minute in local time, as bill cards show a bill's opening: "Dec 3, 9:05 PM".
std::string monthDayTime(std::int64_t ms);

// Date and time with seconds in local time, the medium form: "Jun 15, 2015, 9:03:01 AM".
std::string mediumDateTime(std::int64_t ms);

// The moment `ms` (milliseconds since the epoch) in the device's local time.
std::tm localTime(std::int64_t ms);

}  // namespace vendrika::util
