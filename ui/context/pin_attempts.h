#pragma once
// The wrong-PIN limit of a shared device. Failures are kept in the member's own entry of the
// device settings (`pinFailures`: times in ms; `pinLockedUntil`: ms), so a page reload forgives
// nothing and each device counts its own. After `kMaxPinFailures` failures within `kPinWindowMs`
// the member is refused on the device for `kPinWindowMs`; a temporary PIN being tried is voided at
// that point, so guessing it means asking the store service for a new one.
//
// The caller reads the member's entry fresh from the device settings, checks, verifies the PIN
// (on the worker pool) with no other verification of that member running, records the outcome and
// writes the settings: the limit is only as good as that order.
#include "ui/common/record.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vendrika::pin_attempts {

inline constexpr int64_t kPinWindowMs = 15 * 60 * 1000;
inline constexpr std::size_t kMaxPinFailures = 5;

struct PinGate {
  bool allowed = true;
  int minutesLeft = 0;  // when refused: minutes until the member may try again, rounded up

  // "try again in N min", for a refusal.
  std::string refusal() const;
};

// Whether `member` (a device user) may try a PIN at `now`.
PinGate check(const Json& member, int64_t now);

struct PinFailure {
  Json member;                  // the entry to store
  bool lockoutStarted = false;  // this failure locked the member out: worth an activity-log entry
};

// Counts a wrong PIN of `member` at `now`. `temporaryPin` says the member's temporary PIN was among
// those tried, so it is voided when this failure starts a lockout. A failure arriving while the
// member is already locked out changes nothing.
PinFailure recordFailure(Json member, int64_t now, bool temporaryPin);

// A right PIN forgives every failure.
Json recordSuccess(Json member);

}  // namespace vendrika::pin_attempts
