#pragma once
// The report window: the first and last moment of the period the dashboard reports on, with
// business days that start at the store's opening time.
#include <cstdint>
#include <optional>
#include <string>

namespace vendrika {

struct ReportWindow {
  std::string from;  // UTC ISO-8601 with milliseconds and "Z"
  std::string to;
};

// The window of `typeOfQuery` ("today", "yesterday", "thisWeek", "lastWeek", "thisMonth",
// "lastMonth") at `nowMs` in local time; `storeOpens` is "HH:MM" or empty (calendar days).
// nullopt for "custom" and any other value: the window stays as it is.
std::optional<ReportWindow> reportWindow(const std::string& typeOfQuery, const std::string& storeOpens,
                                         std::int64_t nowMs);

// ISO-8601 text to ms: with "Z" (or an offset-free UTC form) as UTC, without a zone as local time
// (the date pickers' form). 0 for text that is not a date.
double isoToMs(const std::string& iso);
// ms to UTC ISO-8601 with milliseconds and "Z".
std::string msToIso(double ms);
// ms to local ISO-8601 without a zone ("2024-05-08T10:30:00"), as the expense and income dates
// are stored, with milliseconds only when there are any: compared as text with a stored date,
// it orders as the moments do.
std::string msToLocalIso(double ms);

}  // namespace vendrika
