#include "ui/context/pin_attempts.h"

namespace vendrika::pin_attempts {

namespace {

constexpr const char* kFailures = "pinFailures";
constexpr const char* kLockedUntil = "pinLockedUntil";
constexpr int64_t kMinuteMs = 60 * 1000;

int64_t lockedUntil(const Json& member) { return static_cast<int64_t>(num(member, kLockedUntil)); }

// The failures still within the window ending at `now`, the newest `kMaxPinFailures` at most;
// anything that is not a time is dropped.
Json recentFailures(const Json& member, int64_t now) {
  Json recent = Json::array();
  const Json& failures = field(member, kFailures);
  if (!failures.is_array()) return recent;
  for (const Json& when : failures)
    if (when.is_number() && when.get<double>() > static_cast<double>(now - kPinWindowMs)) recent.push_back(when);
  if (recent.size() > kMaxPinFailures) recent.erase(recent.begin(), recent.end() - kMaxPinFailures);
  return recent;
}

int minutesUntil(int64_t left) { return static_cast<int>((left + kMinuteMs - 1) / kMinuteMs); }

}  // namespace

std::string PinGate::refusal() const { return "try again in " + std::to_string(minutesLeft) + " min"; }

PinGate check(const Json& member, int64_t now) {
  if (const int64_t left = lockedUntil(member) - now; left > 0) return {false, minutesUntil(left)};
  const Json failures = recentFailures(member, now);
  if (failures.size() < kMaxPinFailures) return {};
  // Attempts being checked fill the allowance: the next may come once the oldest leaves the window.
  return {false, minutesUntil(static_cast<int64_t>(failures.front().get<double>()) + kPinWindowMs - now)};
}

Json countAttempt(Json member, int64_t now) {
  if (!member.is_object() || !check(member, now).allowed) return member;
  Json failures = recentFailures(member, now);
  failures.push_back(now);
  member[kFailures] = std::move(failures);
  return member;
}

PinFailure attemptFailed(Json member, int64_t now, bool temporaryPin) {
  if (!member.is_object() || lockedUntil(member) > now) return {std::move(member), false};
  Json failures = recentFailures(member, now);
  if (failures.size() < kMaxPinFailures) {
    member[kFailures] = std::move(failures);
    return {std::move(member), false};
  }
  // The lockout takes the failures' place: once it passes the member starts afresh.
  member.erase(kFailures);
  member[kLockedUntil] = now + kPinWindowMs;
  if (temporaryPin) member["tempPin"] = nullptr;
  return {std::move(member), true};
}

Json recordSuccess(Json member) {
  if (!member.is_object()) return member;
  member.erase(kFailures);
  member.erase(kLockedUntil);
  return member;
}

}  // namespace vendrika::pin_attempts
