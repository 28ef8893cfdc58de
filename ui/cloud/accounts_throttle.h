#pragma once
// How often account operations may be tried, so that neither guessing passwords nor flooding
// mailboxes pays, and so that a stranger cannot lock an account's owner out:
// - sign-in failures count per (account, address) pair, per address and per account. A pair or
//   an address with too many is refused for a while; an account with many (from anywhere) is
//   not locked but spaces further attempts out by growing delays, which spare the addresses it
//   was signed in from before;
// - registrations and password-reset mails count per address and per account e-mail.
// Kept in memory: a restart forgives, which is acceptable for attempts that each cost an
// Argon2id hash or a mail.
#include "ui/cloud/rate_limit.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace vendrika::cloud {

inline constexpr int64_t kSignInWindowMs = 15 * 60 * 1000;
inline constexpr std::size_t kMaxSignInFailuresPerPair = 5;
// Higher: the devices of a shop, or every user of the desktop window, share one address.
inline constexpr std::size_t kMaxSignInFailuresPerAddress = 30;
// Failures of one account from anywhere before its attempts are spaced out.
inline constexpr std::size_t kAccountFailuresBeforeDelays = 20;
inline constexpr int64_t kMaxAccountDelayMs = 5 * 60 * 1000;
inline constexpr int64_t kRequestWindowMs = 60 * 60 * 1000;
inline constexpr std::size_t kMaxRegistrationsPerAddress = 10;
inline constexpr std::size_t kMaxRegistrationsPerEmail = 3;
inline constexpr std::size_t kMaxResetMailsPerAddress = 10;
inline constexpr std::size_t kMaxResetMailsPerAccount = 3;

class AccountsThrottle {
 public:
  // Whether `email` may try to sign in from `address` now.
  bool maySignIn(const std::string& email, const std::string& address, int64_t nowMs);
  // Counts the attempt as a failure from the start, so attempts still being checked count too.
  void signInStarted(const std::string& email, const std::string& address, int64_t startedMs);
  // Takes the attempt back and remembers the address as one the account signs in from.
  void signInSucceeded(const std::string& email, const std::string& address, int64_t startedMs);
  // A sign-in for an e-mail without an account: counts against the address alone, so probing
  // for e-mails is slowed like guessing passwords.
  void unknownAccount(const std::string& address, int64_t nowMs);

  // Whether a registration (or a reset mail) for `email` from `address` may go ahead; when it
  // may, it is counted.
  bool takeRegistration(const std::string& email, const std::string& address, int64_t nowMs);
  bool takeResetMail(const std::string& email, const std::string& address, int64_t nowMs);

 private:
  int64_t accountDelayMs(std::size_t failures) const;
  bool isKnownAddress(const std::string& email, const std::string& address, int64_t nowMs);

  RateLimit byPair_{kMaxSignInFailuresPerPair, kSignInWindowMs};
  RateLimit byAddress_{kMaxSignInFailuresPerAddress, kSignInWindowMs};
  // Enough failures to reach the longest delay.
  RateLimit byAccount_{kAccountFailuresBeforeDelays + 20, kSignInWindowMs};
  // Successful sign-ins per (account, address) within a month: the addresses spared the delays.
  RateLimit knownAddresses_{1, 30LL * 24 * 60 * 60 * 1000};
  RateLimit registrationsByAddress_{kMaxRegistrationsPerAddress, kRequestWindowMs};
  RateLimit registrationsByEmail_{kMaxRegistrationsPerEmail, kRequestWindowMs};
  RateLimit resetsByAddress_{kMaxResetMailsPerAddress, kRequestWindowMs};
  RateLimit resetsByAccount_{kMaxResetMailsPerAccount, kRequestWindowMs};
};

}  // namespace vendrika::cloud
