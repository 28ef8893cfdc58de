#pragma once
// The wrong-PIN limit of a shared device. Attempts are kept in the member's own entry of the
// device settings (`pinFailures`: times in ms; `pinLockedUntil`: ms), so a page reload forgives
// nothing and each device counts its own. An attempt counts as a failure from the moment it is
// made, before its PIN is checked, so PINs typed at once on several pages of the device count
// together. After `kMaxPinFailures` failures within `kPinWindowMs` the member is refused on the
// device for `kPinWindowMs`; a temporary PIN being tried is voided at that point, so guessing it
// means asking the store service for a new one. An entry holds at most `kMaxPinFailures` times.
//
// The caller reads the member's entry fresh from the device settings, checks it, counts the
// attempt and writes the settings, all before the PIN is verified (on the worker pool); then it
// reads the entry again and records the outcome. The limit is only as good as that order.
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

// Whether `member` (a device user) may try a PIN at `now`: not while locked out, nor while
// `kMaxPinFailures` attempts (some perhaps still being checked) count within the window.
PinGate check(const Json& member, int64_t now);

// `member` with an attempt made at `now` counted as a failure (see check before).
Json countAttempt(Json member, int64_t now);

struct PinFailure {
  Json member;                  // the entry to store
  bool lockoutStarted = false;  // this failure locked the member out: worth an activity-log entry
};

// A counted attempt of `member` turned out wrong at `now`: once `kMaxPinFailures` count within
// the window the lockout starts. `temporaryPin` says the member's temporary PIN was among those
// tried, so it is voided when the lockout starts. Nothing changes while the member is locked out.
PinFailure attemptFailed(Json member, int64_t now, bool temporaryPin);

// A right PIN forgives every failure, the attempts still being checked included.
Json recordSuccess(Json member);

}  // namespace vendrika::pin_attempts
