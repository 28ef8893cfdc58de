/*
 * Maps moments to numbered business days and those numbers to labels. The constructor parses the
 * opening time once; dayOf numbers a moment's local date and steps back a day before opening, and
 * daysOf samples that across a window. Days stay plain integers for comparing and stepping, and
 * become text only in label, which needs no opening time.
 */
#include "ui/backoffice/reports/business_day.h"

#include <algorithm>
#include <cstdio>

#include "ui/backoffice/reports/report_figures.h"
#include "ui/common/date_string.h"

namespace vendrika::report {

namespace {

constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's days_from_civil).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count with the previous year, so a leap day falls at the end of the
  // shifted year.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// No year is kept, because label does not show one.
struct CivilDate {
  unsigned month;
  unsigned day;
};

CivilDate civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  return {mp < 10 ? mp + 3 : mp - 9, doy - (153 * mp + 2) / 5 + 1};
}

int openingMinuteOf(const std::string& storeOpens) {
  // "8:00" is read as "08:00"; anything else unreadable leaves calendar days.
  int hours = 0, minutes = 0;
  char rest = 0;
  // Exactly two conversions must succeed: a third means trailing text, so "08:00x" is rejected.
  if (std::sscanf(storeOpens.c_str(), "%2d:%2d%c", &hours, &minutes, &rest) != 2) return 0;
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) return 0;
  return hours * 60 + minutes;
}

}  // namespace

BusinessCalendar::BusinessCalendar(const std::string& storeOpens) : openingMinute_(openingMinuteOf(storeOpens)) {}

std::int64_t BusinessCalendar::dayOf(std::int64_t ms) const {
  const std::tm local = util::localTime(ms);
  const std::int64_t day = daysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                                         static_cast<unsigned>(local.tm_mday));
  // With opening 08:00 (480), 02:30 gives 150 and counts as the day before; 08:00 itself starts
  // the new day.
  return local.tm_hour * 60 + local.tm_min < openingMinute_ ? day - 1 : day;
}

std::vector<std::int64_t> BusinessCalendar::daysOf(std::int64_t fromMs, std::int64_t toMs) const {
  std::vector<std::int64_t> days;
  // Days only grow with the moment, so a repeat can only be the last day added.
  for (std::int64_t t = fromMs; t <= toMs; t += kDayMs) {
    const std::int64_t day = dayOf(t);
    if (days.empty() || days.back() != day) days.push_back(day);
  }
  // Steps of 24 h can stop short of the last day: with opening 08:00, Monday 10:00 to Tuesday
  // 09:00 samples only Monday. This also keeps the result non-empty when `to` precedes `from`.
  const std::int64_t last = dayOf(toMs);
  if (std::find(days.begin(), days.end(), last) == days.end()) days.push_back(last);
  return days;
}

std::string BusinessCalendar::label(std::int64_t day) {
  static const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const CivilDate date = civilFromDays(day);
  // Adding 7 keeps the remainder of days before 1970 from going negative: day -1 gives 10 % 7 = 3,
  // Wednesday.
  const std::int64_t weekday = ((day % 7) + 7 + 4) % 7;  // 1970-01-01 was a Thursday
  char text[16];
  std::snprintf(text, sizeof text, "%s %s %02u", kWeekdays[weekday], kMonths[date.month - 1], date.day);
  return text;
}

std::string businessDayLabel(std::int64_t ms, const std::string& storeOpens) {
  return BusinessCalendar::label(BusinessCalendar(storeOpens).dayOf(ms));
}

std::vector<std::string> businessDays(std::int64_t fromMs, std::int64_t toMs, const std::string& storeOpens) {
  std::vector<std::string> labels;
  for (std::int64_t day : BusinessCalendar(storeOpens).daysOf(fromMs, toMs)) labels.push_back(BusinessCalendar::label(day));
  return labels;
}

}  // namespace vendrika::report
