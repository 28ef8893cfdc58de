#pragma once
// The idle lock of a shared device: how long is left before it locks, and the holds that keep it
// open while a long task runs (taking a photo, changing a PIN).
#include "ui/common/record.h"

#include <cstdint>
#include <map>
#include <memory>

namespace vendrika {

inline constexpr int kDefaultIdleSeconds = 30;
inline constexpr int kMinIdleSeconds = 5;
// A hold lets go by itself after this long, so a task that never ends (a camera dialog closed
// without an answer) cannot keep a shared till open for good.
inline constexpr std::int64_t kMaxLockHoldMs = 5 * 60 * 1000;

// The device's idle setting (`idleTimeSeconds`); none or 0 gives the default.
int idleSeconds(const Json& deviceSettings);

// Seconds left before the lock: the idle setting less the seconds since the last activity,
// rounded to the nearest whole number (halves up). The device locks once it is below 0, that is
// more than half a second after the idle time has passed.
int secondsBeforeLock(int idleSeconds, std::int64_t lastActivity, std::int64_t now);

// The first time, in ms, at which secondsBeforeLock is below 0.
std::int64_t lockFallsAt(int idleSeconds, std::int64_t lastActivity);

// Counted holds on the idle lock; each is let go when its token is dropped or kMaxLockHoldMs
// after it was taken, whichever comes first.
class LockHolds {
 public:
  using Token = std::shared_ptr<void>;
  Token hold(std::int64_t now);
  bool held(std::int64_t now) const;

 private:
  struct Holds {
    std::map<int, std::int64_t> since;
    int next = 0;
  };
  std::shared_ptr<Holds> holds_ = std::make_shared<Holds>();
};

}  // namespace vendrika
