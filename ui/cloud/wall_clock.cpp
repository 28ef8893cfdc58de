/*
 * Reads the system clock, which can be set back between two calls.
 */
#include "ui/cloud/wall_clock.h"

#include <chrono>

namespace vendrika::cloud {

int64_t wallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace vendrika::cloud
