/*
 * Turns a period name into its first and last moment, and converts times between milliseconds and
 * ISO text. `reportWindow` splits the current time into local calendar fields, moves them by days
 * or months through `localMoment`, and writes both ends with `msToIso`. Local time here is the
 * time zone of the running process.
 */
#include "ui/context/report_window.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>

namespace vendrika {

namespace {
constexpr std::int64_t kDay = 86400000;

std::tm localTm(std::int64_t ms) {
  std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

// Local midnight of the given calendar day moved by `days` and `months`, at hh:mm.
std::int64_t localMoment(std::tm day, int addDays, int addMonths, int hh, int mm) {
  // Only the date of `day` is taken over. `mktime` carries days and months that fall out of range:
  // 1 March with `addDays` -1 is day 0 of March, which becomes the last day of February.
  std::tm tm{};
  tm.tm_year = day.tm_year;
  tm.tm_mon = day.tm_mon + addMonths;
  tm.tm_mday = day.tm_mday + addDays;
  tm.tm_hour = hh;
  tm.tm_min = mm;
  // Leaves it to `mktime` to find whether summer time holds on the target day, which may differ
  // from today.
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&tm)) * 1000;
}

bool parseOpens(const std::string& opens, int& hh, int& mm) {
  // Empty text fails the length test before `sscanf` runs, so the caller's zeros stay and days
  // start at midnight.
  return opens.size() == 5 && opens[2] == ':' && std::sscanf(opens.c_str(), "%2d:%2d", &hh, &mm) == 2;
}
}  // namespace

std::optional<ReportWindow> reportWindow(const std::string& typeOfQuery, const std::string& storeOpens,
                                         std::int64_t nowMs) {
  int hh = 0, mm = 0;
  const bool hasOpens = parseOpens(storeOpens, hh, mm);
  const std::tm today = localTm(nowMs);
  // Padded to the width of `storeOpens`, so comparing the two as text orders them as clock times.
  // With an opening of "08:00", "07:30" gives a shift of -1 and "08:00" itself gives 0.
  char nowHM[6];
  std::snprintf(nowHM, sizeof nowHM, "%02d:%02d", today.tm_hour, today.tm_min);
  // Before the store opens, the business day is still yesterday's.
  const int dayShift = hasOpens && !(storeOpens <= std::string(nowHM)) ? -1 : 0;
  std::int64_t from = 0, to = 0;
  if (typeOfQuery == "today" || typeOfQuery == "yesterday") {
    from = localMoment(today, dayShift - (typeOfQuery == "yesterday" ? 1 : 0), 0, hh, mm);
    // Both ends belong to the window, hence the millisecond less.
    to = from + kDay - 1;
  } else if (typeOfQuery == "thisWeek" || typeOfQuery == "lastWeek") {
    // `tm_wday` is 0 on Sunday, so weeks start on Sunday: on a Wednesday (3) this week began 3
    // days back and last week 10.
    from = localMoment(today, -today.tm_wday - (typeOfQuery == "lastWeek" ? 7 : 0), 0, hh, mm);
    to = from + 7 * kDay - 1;
  } else if (typeOfQuery == "thisMonth" || typeOfQuery == "lastMonth") {
    std::tm first = today;
    // Set to the first before the month moves: 31 March less one month would be 31 February, which
    // `mktime` carries back into March.
    first.tm_mday = 1;
    const int shift = typeOfQuery == "lastMonth" ? -1 : 0;
    from = localMoment(first, 0, shift, hh, mm);
    to = localMoment(first, 0, shift + 1, hh, mm) - 1;
  } else {
    return std::nullopt;
  }
  return ReportWindow{msToIso(static_cast<double>(from)), msToIso(static_cast<double>(to))};
}

double isoToMs(const std::string& iso) {
  std::tm tm{};
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, consumed = 0;
  double seconds = 0;
  // `%n` is not counted in the result, so 5 means everything up to the minutes was read; a date
  // without a time gives 0.
  if (std::sscanf(iso.c_str(), "%4d-%2d-%2dT%2d:%2d%n", &year, &month, &day, &hour, &minute, &consumed) < 5)
    return 0;
  std::string rest = iso.substr(static_cast<std::size_t>(consumed));
  if (!rest.empty() && rest[0] == ':') {
    int used = 0;
    std::sscanf(rest.c_str(), ":%lf%n", &seconds, &used);
    rest = rest.substr(static_cast<std::size_t>(used));
  }
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_isdst = -1;
  const double whole = std::floor(seconds);
  // Rounded because the fraction is not exact in binary: 12.345 splits into 12 seconds and 345 ms.
  const double ms = std::round((seconds - whole) * 1000);
  tm.tm_sec = static_cast<int>(whole);
  const bool utc = !rest.empty() && (rest[0] == 'Z' || rest[0] == 'z');
  const std::time_t t = utc ? timegm(&tm) : std::mktime(&tm);
  return static_cast<double>(t) * 1000 + ms;
}

namespace {
// Whole seconds and the milliseconds left of a time in ms.
std::pair<std::time_t, int> secondsAndMillis(double ms) {
  // Rounding down, not towards zero, keeps the milliseconds from going negative before 1970: -1 ms
  // is second -1 and 999 ms.
  const auto whole = static_cast<std::int64_t>(std::floor(ms / 1000));
  return {static_cast<std::time_t>(whole), static_cast<int>(ms - static_cast<double>(whole) * 1000)};
}

std::string isoText(const std::tm& tm, int millis, bool alwaysMillis, const char* zone) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                        tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  // `n` moves past the milliseconds when they are written, so the zone lands behind them.
  if (alwaysMillis || millis != 0) n += std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), ".%03d", millis);
  std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), "%s", zone);
  return buf;
}
}  // namespace

std::string msToIso(double ms) {
  const auto [t, millis] = secondsAndMillis(ms);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return isoText(tm, millis, true, "Z");
}

std::string msToLocalIso(double ms) {
  const auto [t, millis] = secondsAndMillis(ms);
  std::tm tm{};
  localtime_r(&t, &tm);
  return isoText(tm, millis, false, "");
}

}  // namespace vendrika
