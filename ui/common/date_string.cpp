/*
 * Writes a moment given in milliseconds as local-time text in three forms. Each goes through
 * localTime for the calendar fields and then fills small fixed buffers. Month and weekday names
 * come from strftime, so they follow the C locale in force.
 */
#include "ui/common/date_string.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <string_view>

namespace vendrika::util {

namespace {
// The long names of the zones the abbreviations stand for; others are shown as abbreviated.
std::string zoneName(std::string_view abbreviation) {
  static const std::map<std::string_view, const char*> names = {
      {"EAT", "East Africa Time"},          {"CAT", "Central Africa Time"},
      {"WAT", "West Africa Standard Time"}, {"SAST", "South Africa Standard Time"},
      {"UTC", "Coordinated Universal Time"}, {"GMT", "Greenwich Mean Time"},
  };
  auto it = names.find(abbreviation);
  return it == names.end() ? std::string(abbreviation) : it->second;
}
}  // namespace

std::tm localTime(std::int64_t ms) {
  // Rounding down matters before the epoch: -1 ms belongs to second -1, while integer division
  // would give 0.
  const std::time_t seconds = static_cast<std::time_t>(std::floor(static_cast<double>(ms) / 1000.0));
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

std::string dateString(std::int64_t ms) {
  const std::tm local = localTime(ms);
  char when[64];
  std::strftime(when, sizeof when, "%a %b %d %Y %H:%M:%S", &local);
  // tm_gmtoff is in seconds east of UTC: 10800 becomes 180 minutes, written as GMT+0300.
  const long offset = local.tm_gmtoff / 60;
  char zone[32];
  // The sign is written apart and the digits come from the absolute offset: -210 minutes gives
  // GMT-0330.
  std::snprintf(zone, sizeof zone, "GMT%c%02ld%02ld", offset < 0 ? '-' : '+', std::labs(offset) / 60, std::labs(offset) % 60);
  return std::string(when) + " " + zone + " (" + zoneName(local.tm_zone ? local.tm_zone : "") + ")";
}

std::string monthDayTime(std::int64_t ms) {
  const std::tm local = localTime(ms);
  char month[8];
  std::strftime(month, sizeof month, "%b", &local);
  // Hours 0 and 12 both show as 12: 0:05 is 12:05 AM and 13:05 is 1:05 PM.
  const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  char text[40];
  std::snprintf(text, sizeof text, "%s %d, %d:%02d %s", month, local.tm_mday, hour, local.tm_min,
                local.tm_hour < 12 ? "AM" : "PM");
  return text;
}

std::string mediumDateTime(std::int64_t ms) {
  const std::tm local = localTime(ms);
  char month[8];
  std::strftime(month, sizeof month, "%b", &local);
  const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  char text[48];
  // tm_year counts from 1900, so 115 is written as 2015.
  std::snprintf(text, sizeof text, "%s %d, %d, %d:%02d:%02d %s", month, local.tm_mday, local.tm_year + 1900, hour,
                local.tm_min, local.tm_sec, local.tm_hour < 12 ? "AM" : "PM");
  return text;
}

}  // namespace vendrika::util
