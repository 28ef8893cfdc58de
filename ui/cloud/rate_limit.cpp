#include "ui/cloud/accounts_throttle.h"

namespace vendrika::cloud {

bool SignInThrottle::allows(const std::string& key, int64_t nowMs) {
  prune(nowMs);
  auto it = failures_.find(key);
  if (it == failures_.end()) return true;
  auto& times = it->second;
  while (!times.empty() && times.front() <= nowMs - windowMs_) times.pop_front();
  return times.size() < maxFailures_;
}

void SignInThrottle::recordFailure(const std::string& key, int64_t nowMs) {
  auto& times = failures_[key];
  times.push_back(nowMs);
  if (times.size() > maxFailures_) times.pop_front();
}

void SignInThrottle::forgive(const std::string& key) { failures_.erase(key); }

void SignInThrottle::prune(int64_t nowMs) {
  if (nowMs - lastPruneMs_ < windowMs_) return;
  lastPruneMs_ = nowMs;
  for (auto it = failures_.begin(); it != failures_.end();) {
    if (it->second.back() <= nowMs - windowMs_)
      it = failures_.erase(it);
    else
      ++it;
  }
}

}  // namespace vendrika::cloud
