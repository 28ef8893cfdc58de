/*
 * Formats a moment in milliseconds since the epoch as local time in three layouts. Each formatter
 * splits the moment into calendar fields once and shares the 12-hour conversion, so the layouts
 * differ only in order, padding and punctuation.
 */
#include "ui/backoffice/short_date_time.h"

#include <cstdio>
#include <ctime>

namespace vendrika {

namespace {
// Integer division truncates towards zero: -1500 ms gives -1, and the negative remainder moves it
// to -2.
std::tm localTime(std::int64_t ms) {
  // Round towards the past, so times before 1970 still land in the right second.
  std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

// Hours 0 and 12 both show as 12, told apart by AM and PM; 14 becomes 2.
int hour12(const std::tm& local) { return local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12; }

const char* meridiem(const std::tm& local) { return local.tm_hour < 12 ? "AM" : "PM"; }
}  // namespace

std::string shortDateTime(std::int64_t ms) {
  const std::tm local = localTime(ms);
  char out[48];
  std::snprintf(out, sizeof out, "%d/%d/%02d, %d:%02d %s", local.tm_mon + 1, local.tm_mday, local.tm_year % 100,
                hour12(local), local.tm_min, meridiem(local));
  return out;
}

std::string dayMonthTime(std::int64_t ms) {
  const std::tm local = localTime(ms);
  char out[48];
  std::snprintf(out, sizeof out, "%d/%d/%02d %d:%02d-%s", local.tm_mday, local.tm_mon + 1, local.tm_year % 100,
                hour12(local), local.tm_min, meridiem(local));
  return out;
}

std::string timeDayMonth(std::int64_t ms) {
  const std::tm local = localTime(ms);
  char month[8];
  std::strftime(month, sizeof month, "%b", &local);
  char out[48];
  std::snprintf(out, sizeof out, "%02d:%02d %s, %d %s", hour12(local), local.tm_min, meridiem(local), local.tm_mday, month);
  return out;
}

}  // namespace vendrika
