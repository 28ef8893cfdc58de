#pragma once
// Slows down password guessing: after too many failed sign-ins within a window, further attempts
// for the same key (an account's e-mail, a remote address) are refused until the oldest of those
// failures leaves the window. Kept in memory: a restart forgives, which is acceptable for guesses
// that each cost an Argon2id hash.
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

namespace vendrika::cloud {

class SignInThrottle {
 public:
  explicit SignInThrottle(std::size_t maxFailures = 5, int64_t windowMs = 15 * 60 * 1000)
      : maxFailures_(maxFailures), windowMs_(windowMs) {}

  bool allows(const std::string& key, int64_t nowMs);
  void recordFailure(const std::string& key, int64_t nowMs);
  void forgive(const std::string& key);

 private:
  // Drops failures that left the window; a key with none left is removed, so memory follows
  // only recent failures.
  void prune(int64_t nowMs);

  std::size_t maxFailures_;
  int64_t windowMs_;
  std::unordered_map<std::string, std::deque<int64_t>> failures_;
  int64_t lastPruneMs_ = 0;
};

}  // namespace vendrika::cloud
