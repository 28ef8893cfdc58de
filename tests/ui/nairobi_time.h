#pragma once
// Runs a test in the Kenyan time zone and gives the process its own zone back afterwards.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace vendrika::testing {

class NairobiTime {
 public:
  NairobiTime() {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    setenv("TZ", "Africa/Nairobi", 1);
    tzset();
  }
  ~NairobiTime() {
    if (saved_) setenv("TZ", saved_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  NairobiTime(const NairobiTime&) = delete;
  NairobiTime& operator=(const NairobiTime&) = delete;

 private:
  std::optional<std::string> saved_;
};

}  // namespace vendrika::testing
