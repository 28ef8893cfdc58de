/*
 * Checks time helpers: reading a fourteen-digit local time into milliseconds since 1970, writing a
 * moment as a browser does, and an easing curve. The first two depend on the process time zone, so
 * their tests set it through InZone, which restores the earlier zone when its scope ends.
 */
#include "ui/common/date_string.h"
#include "ui/common/easing.h"
#include "ui/common/mpesa_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace vendrika::util {
namespace {

// Runs a test body in a given time zone and puts the process zone back afterwards.
class InZone {
 public:
  explicit InZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    // The old value is already copied into saved_, since this call may overwrite it; tzset then
    // makes the C library take up the new zone.
    setenv("TZ", zone, 1);
    tzset();
  }
  ~InZone() {
    if (saved_) setenv("TZ", saved_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

TEST(ConvertMpesaTime, ReadsLocalTimeWithJanuaryAsMonthOne) {
  {
    // POSIX zone texts count westward, so "EAT-3" is three hours ahead of UTC.
    InZone nairobi("EAT-3");
    EXPECT_EQ(convertMpesaTime("20240305140709"), 1709636829000.0);  // 2024-03-05 11:07:09 UTC
    EXPECT_EQ(convertMpesaTime("20240131235959"), 1706734799000.0);  // 2024-01-31 20:59:59 UTC
  }
  // The Nairobi zone has been put back by now, so this one saves the original.
  InZone utc("UTC0");
  EXPECT_EQ(convertMpesaTime("20240305140709"), 1709647629000.0);
}

TEST(ConvertMpesaTime, RefusesAnythingButFourteenDigits) {
  for (const char* bad : {"", "2024030514070", "202403051407090", "2024030514070a", "2024-03-05 14:07"}) {
    EXPECT_FALSE(convertMpesaTime(bad)) << bad;
  }
}

TEST(EaseInOutQuad, RunsFromStartToStartPlusChange) {
  const struct {
    double elapsed;
    double expected;
  } cases[] = {{0, 100}, {125, 87.5}, {250, 50}, {375, 12.5}, {500, 0}};
  // A quarter of the way, at 125 of 500, the curve has covered 2 × 0.25² = 0.125 of the change:
  // 100 - 12.5 = 87.5.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(easeInOutQuad(c.elapsed, 100, -100, 500), c.expected) << c.elapsed;
}

TEST(DateString, WritesTheLocalMomentAsABrowserDoes) {
  {
    InZone nairobi("Africa/Nairobi");
    EXPECT_EQ(dateString(1797163445000), "Sun Dec 13 2026 15:04:05 GMT+0300 (East Africa Time)");
  }
  InZone utc("UTC0");
  EXPECT_EQ(dateString(1797163445000), "Sun Dec 13 2026 12:04:05 GMT+0000 (Coordinated Universal Time)");
}

}  // namespace
}  // namespace vendrika::util
