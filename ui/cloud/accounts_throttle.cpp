/*
 * Decides whether a sign-in, registration or reset mail may go ahead, using sliding counts keyed
 * by account, address, device or a pair of these. startSignIn() picks one of two routes, the
 * device's own allowance or the shared counters, and notes the choice in the attempt it returns;
 * signInSucceeded() needs that same attempt to undo the right counts. There is no clock here: the
 * caller passes the time in.
 */
#include "ui/cloud/accounts_throttle.h"

#include <algorithm>

namespace vendrika::cloud {

namespace {
// One key per (account, address) or (account, device): a NUL cannot occur in either.
std::string pairKey(const std::string& email, const std::string& place) {
  // The separator keeps "ab" + "c" apart from "a" + "bc". It is added as a char, since a "\0"
  // literal would append nothing.
  return email + '\0' + place;
}
}  // namespace

int64_t AccountsThrottle::accountDelayMs(std::size_t failures) const {
  if (failures < kAccountFailuresBeforeDelays) return 0;
  // 20 failures give 1 s, 23 give 8 s, 28 give 256 s, and 29 would give 512 s but are held to 300
  // s. Capping the doublings keeps the shift within 64 bits.
  const std::size_t doublings = std::min<std::size_t>(failures - kAccountFailuresBeforeDelays, 20);
  return std::min<int64_t>(int64_t{1000} << doublings, kMaxAccountDelayMs);
}

bool AccountsThrottle::accountDelayPassed(const std::string& email, int64_t nowMs) {
  const int64_t delay = accountDelayMs(byAccount_.count(email, nowMs));
  const auto latest = byAccount_.latest(email, nowMs);
  // With 22 failures, the latest at 10000, the delay is 4000 and the next attempt passes from
  // 14000 on.
  return delay == 0 || !latest || nowMs >= *latest + delay;
}

std::optional<SignInAttempt> AccountsThrottle::startSignIn(const std::string& email, const std::string& address,
                                                           const std::string& device, bool deviceKnown,
                                                           int64_t nowMs) {
  SignInAttempt attempt{email, address, device, nowMs, false};
  const std::string deviceKey = pairKey(email, device);
  // A known device neither consults nor fills the shared counters. An empty key takes the shared
  // route even when deviceKnown is set.
  if (deviceKnown && !device.empty()) {
    if (!byDevice_.allows(deviceKey, nowMs)) return std::nullopt;
    byDevice_.record(deviceKey, nowMs);
    attempt.onDeviceAllowance = true;
    return attempt;
  }
  const std::string pair = pairKey(email, address);
  if (!byPair_.allows(pair, nowMs) || !byAddress_.allows(address, nowMs)) return std::nullopt;
  // A refused attempt is not recorded, so retrying during a delay does not prolong it.
  if (knownAddresses_.count(pair, nowMs) == 0 && !accountDelayPassed(email, nowMs)) return std::nullopt;
  byPair_.record(pair, nowMs);
  byAddress_.record(address, nowMs);
  byAccount_.record(email, nowMs);
  return attempt;
}

void AccountsThrottle::signInSucceeded(const SignInAttempt& attempt) {
  const std::string pair = pairKey(attempt.email, attempt.address);
  if (attempt.onDeviceAllowance) {
    byDevice_.forgive(pairKey(attempt.email, attempt.device));
  } else {
    // The pair starts afresh; the address keeps its other failures, as signing in to one's own
    // account must not reset guessing at others.
    byPair_.forgive(pair);
    byAddress_.withdraw(attempt.address, attempt.startedMs);
    byAccount_.withdraw(attempt.email, attempt.startedMs);
  }
  // Done on both routes, so a later sign-in from this address without a known device also skips
  // the account's delay.
  knownAddresses_.record(pair, attempt.startedMs);
}

bool AccountsThrottle::takeRegistration(const std::string& email, const std::string& address, int64_t nowMs) {
  // Both limits are checked before either is recorded, so a refusal by one uses up nothing of the
  // other.
  if (!registrationsByAddress_.allows(address, nowMs) || !registrationsByEmail_.allows(email, nowMs)) return false;
  registrationsByAddress_.record(address, nowMs);
  registrationsByEmail_.record(email, nowMs);
  return true;
}

bool AccountsThrottle::takeResetMail(const std::string& email, const std::string& address, int64_t nowMs) {
  if (!resetsByAddress_.allows(address, nowMs) || !resetsByAccount_.allows(email, nowMs)) return false;
  resetsByAddress_.record(address, nowMs);
  resetsByAccount_.record(email, nowMs);
  return true;
}

}  // namespace vendrika::cloud
