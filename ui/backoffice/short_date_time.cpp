#include "ui/backoffice/short_date_time.h"

#include <cstdio>
#include <ctime>

namespace vendrika {

std::string shortDateTime(std::int64_t ms) {
  // Round towards the past, so times before 1970 still land in the right second.
  std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
  std::tm local{};
  localtime_r(&seconds, &local);
  const int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  char out[48];
  std::snprintf(out, sizeof out, "%d/%d/%02d, %d:%02d %s", local.tm_mon + 1, local.tm_mday, local.tm_year % 100, hour12,
                local.tm_min, local.tm_hour < 12 ? "AM" : "PM");
  return out;
}

}  // namespace vendrika
