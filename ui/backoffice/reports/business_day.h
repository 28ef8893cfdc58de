#pragma once
// Business days: the day a moment belongs to when the store's day starts at its opening time
// rather than at midnight. A moment before the opening time belongs to the day before, so the
// late hours of a bar count with the evening they began.
#include <cstdint>
#include <string>
#include <vector>

namespace vendrika::report {

class BusinessCalendar {
 public:
  // `storeOpens` is "HH:MM" (24-hour); empty or unreadable text means calendar days.
  explicit BusinessCalendar(const std::string& storeOpens);

  // The business day of `ms` in local time, as days since 1970-01-01.
  std::int64_t dayOf(std::int64_t ms) const;
  // The days of the window: the day of from, from + 24 h, ... while not after `to`, then the
  // day of `to` when not already there; in order, without repeats.
  std::vector<std::int64_t> daysOf(std::int64_t fromMs, std::int64_t toMs) const;

  // "Mon May 06" for a day number.
  static std::string label(std::int64_t day);

 private:
  int openingMinute_ = 0;  // minutes after midnight
};

}  // namespace vendrika::report
