/*
 * Works out when an idle device locks and keeps the holds that delay it, with the caller passing
 * in the current time.
 */
#include "ui/context/idle_lock.h"

#include <cmath>

namespace vendrika {

int idleSeconds(const Json& deviceSettings) {
  const double seconds = num(deviceSettings, "idleTimeSeconds");
  return seconds > 0 ? static_cast<int>(seconds) : kDefaultIdleSeconds;
}

int secondsBeforeLock(int idleSeconds, std::int64_t lastActivity, std::int64_t now) {
  const double left = idleSeconds - static_cast<double>(now - lastActivity) / 1000.0;
  // With 30 s allowed, 30.5 s of idleness still gives 0; at 30.501 s the result is -1.
  return static_cast<int>(std::floor(left + 0.5));
}

std::int64_t lockFallsAt(int idleSeconds, std::int64_t lastActivity) {
  // secondsBeforeLock < 0 once idle - elapsed + 0.5 < 0, i.e. elapsed > idle + 0.5 s.
  return lastActivity + static_cast<std::int64_t>(idleSeconds) * 1000 + 501;
}

LockHolds::Token LockHolds::hold(std::int64_t now) {
  const int id = holds_->next++;
  holds_->since[id] = now;
  std::weak_ptr<Holds> holds = holds_;
  // A shared_ptr runs its deleter even for a null pointer, so the hold ends with the token's last
  // copy. The weak pointer lets a token outlive the LockHolds harmlessly.
  return Token(static_cast<void*>(nullptr), [holds, id](void*) {
    if (auto h = holds.lock()) h->since.erase(id);
  });
}

bool LockHolds::held(std::int64_t now) const {
  for (const auto& [id, since] : holds_->since)
    if (now - since < kMaxLockHoldMs) return true;
  return false;
}

}  // namespace vendrika
