#pragma once
// How often account operations may be tried, so that neither guessing passwords nor flooding
// mailboxes pays, and so that a stranger cannot lock an account's owner out:
// - sign-in failures count per (account, address) pair, per address and per account. A pair or
//   an address with too many is refused for a while; an account with many (from anywhere) is
//   not locked but spaces further attempts out by growing delays, which spare the addresses it
//   was signed in from before;
// - a device (browser profile) that signed in to the account before has an allowance of its own
//   instead: its failures count only against it, and nobody else's count against it, so a
//   stranger behind the same address (a shop's router, a carrier's shared address) cannot lock
//   the owner's own till or phone out;
// - registrations and password-reset mails count per address and per account e-mail.
// An e-mail without an account is counted exactly as one with an account, so the answers do not
// tell them apart. Counts are kept in memory: a restart forgives, which is acceptable for
// attempts that each cost an Argon2id hash or a mail. Which devices an account signed in on is
// kept with the account, so it outlasts a restart.
#include "ui/cloud/rate_limit.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vendrika::cloud {

inline constexpr int64_t kSignInWindowMs = 15 * 60 * 1000;
inline constexpr std::size_t kMaxSignInFailuresPerPair = 5;
// Higher: the devices of a shop, or every user of the desktop window, share one address.
inline constexpr std::size_t kMaxSignInFailuresPerAddress = 30;
// A device the account signed in on before: its own allowance.
inline constexpr std::size_t kMaxSignInFailuresPerDevice = 5;
// Failures of one account from anywhere before its attempts are spaced out.
inline constexpr std::size_t kAccountFailuresBeforeDelays = 20;
inline constexpr int64_t kMaxAccountDelayMs = 5 * 60 * 1000;
// How long a successful sign-in keeps an address known to the account.
inline constexpr int64_t kKnownAddressMs = 30LL * 24 * 60 * 60 * 1000;
inline constexpr int64_t kRequestWindowMs = 60 * 60 * 1000;
inline constexpr std::size_t kMaxRegistrationsPerAddress = 10;
inline constexpr std::size_t kMaxRegistrationsPerEmail = 3;
inline constexpr std::size_t kMaxResetMailsPerAddress = 10;
inline constexpr std::size_t kMaxResetMailsPerAccount = 3;

// One sign-in attempt as it was counted, to be taken back if its password was right.
struct SignInAttempt {
  std::string email;
  std::string address;
  std::string device;
  int64_t startedMs = 0;
  bool onDeviceAllowance = false;  // counted against the device's own allowance alone
};

class AccountsThrottle {
 public:
  // Counts a sign-in of `email` from `address` on `device` (a key standing for the device, empty
  // when there is none) as a failure before its password is checked, so attempts still being
  // checked count too. `deviceKnown`: the account signed in on the device before (the account
  // keeps that). nullopt, with nothing counted, when too many failed lately.
  std::optional<SignInAttempt> startSignIn(const std::string& email, const std::string& address,
                                           const std::string& device, bool deviceKnown, int64_t nowMs);
  // The password was right: the attempt is taken back, and its address is known to the account
  // from now on.
  void signInSucceeded(const SignInAttempt& attempt);

  // Whether a registration (or a reset mail) for `email` from `address` may go ahead; when it
  // may, it is counted.
  bool takeRegistration(const std::string& email, const std::string& address, int64_t nowMs);
  bool takeResetMail(const std::string& email, const std::string& address, int64_t nowMs);

 private:
  int64_t accountDelayMs(std::size_t failures) const;
  bool accountDelayPassed(const std::string& email, int64_t nowMs);

  RateLimit byPair_{kMaxSignInFailuresPerPair, kSignInWindowMs};
  RateLimit byAddress_{kMaxSignInFailuresPerAddress, kSignInWindowMs};
  // Enough failures to reach the longest delay.
  RateLimit byAccount_{kAccountFailuresBeforeDelays + 20, kSignInWindowMs};
  RateLimit byDevice_{kMaxSignInFailuresPerDevice, kSignInWindowMs};
  // Successful sign-ins per (account, address): the addresses spared the account's delays.
  RateLimit knownAddresses_{1, kKnownAddressMs};
  RateLimit registrationsByAddress_{kMaxRegistrationsPerAddress, kRequestWindowMs};
  RateLimit registrationsByEmail_{kMaxRegistrationsPerEmail, kRequestWindowMs};
  RateLimit resetsByAddress_{kMaxResetMailsPerAddress, kRequestWindowMs};
  RateLimit resetsByAccount_{kMaxResetMailsPerAccount, kRequestWindowMs};
};

}  // namespace vendrika::cloud
