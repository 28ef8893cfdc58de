#include "ui/cloud/accounts_throttle.h"

#include <algorithm>

namespace vendrika::cloud {

namespace {
// One key per (account, address): a NUL cannot occur in either.
std::string pairKey(const std::string& email, const std::string& address) {
  return email + '\0' + address;
}
}  // namespace

int64_t AccountsThrottle::accountDelayMs(std::size_t failures) const {
  if (failures < kAccountFailuresBeforeDelays) return 0;
  const std::size_t doublings = std::min<std::size_t>(failures - kAccountFailuresBeforeDelays, 20);
  return std::min<int64_t>(int64_t{1000} << doublings, kMaxAccountDelayMs);
}

bool AccountsThrottle::isKnownAddress(const std::string& email, const std::string& address, int64_t nowMs) {
  return knownAddresses_.count(pairKey(email, address), nowMs) > 0;
}

bool AccountsThrottle::maySignIn(const std::string& email, const std::string& address, int64_t nowMs) {
  if (!byPair_.allows(pairKey(email, address), nowMs) || !byAddress_.allows(address, nowMs)) return false;
  if (isKnownAddress(email, address, nowMs)) return true;
  const int64_t delay = accountDelayMs(byAccount_.count(email, nowMs));
  const auto latest = byAccount_.latest(email, nowMs);
  return delay == 0 || !latest || nowMs >= *latest + delay;
}

void AccountsThrottle::signInStarted(const std::string& email, const std::string& address, int64_t startedMs) {
  byPair_.record(pairKey(email, address), startedMs);
  byAddress_.record(address, startedMs);
  byAccount_.record(email, startedMs);
}

void AccountsThrottle::signInSucceeded(const std::string& email, const std::string& address, int64_t startedMs) {
  // The pair starts afresh; the address keeps its other failures, as signing in to one's own
  // account must not reset guessing at others.
  byPair_.forgive(pairKey(email, address));
  byAddress_.withdraw(address, startedMs);
  byAccount_.withdraw(email, startedMs);
  knownAddresses_.record(pairKey(email, address), startedMs);
}

void AccountsThrottle::unknownAccount(const std::string& address, int64_t nowMs) { byAddress_.record(address, nowMs); }

bool AccountsThrottle::takeRegistration(const std::string& email, const std::string& address, int64_t nowMs) {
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
