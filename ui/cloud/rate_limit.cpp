#include "ui/cloud/rate_limit.h"

#include <algorithm>

namespace vendrika::cloud {

std::deque<int64_t>* RateLimit::recent(const std::string& key, int64_t nowMs) {
  prune(nowMs);
  auto it = events_.find(key);
  if (it == events_.end()) return nullptr;
  auto& times = it->second;
  while (!times.empty() && times.front() <= nowMs - windowMs_) times.pop_front();
  if (times.empty()) {
    events_.erase(it);
    return nullptr;
  }
  return &times;
}

std::size_t RateLimit::count(const std::string& key, int64_t nowMs) {
  auto* times = recent(key, nowMs);
  return times ? times->size() : 0;
}

std::optional<int64_t> RateLimit::latest(const std::string& key, int64_t nowMs) {
  auto* times = recent(key, nowMs);
  if (!times) return std::nullopt;
  return times->back();
}

void RateLimit::record(const std::string& key, int64_t nowMs) {
  prune(nowMs);
  auto& times = events_[key];
  // Kept in time order, so the oldest leaves the window first.
  times.insert(std::upper_bound(times.begin(), times.end(), nowMs), nowMs);
  while (times.size() > limit_) times.pop_front();
}

void RateLimit::withdraw(const std::string& key, int64_t whenMs) {
  auto it = events_.find(key);
  if (it == events_.end()) return;
  auto& times = it->second;
  if (auto at = std::find(times.begin(), times.end(), whenMs); at != times.end()) times.erase(at);
  if (times.empty()) events_.erase(it);
}

void RateLimit::forgive(const std::string& key) { events_.erase(key); }

void RateLimit::prune(int64_t nowMs) {
  if (nowMs - lastPruneMs_ < windowMs_) return;
  lastPruneMs_ = nowMs;
  for (auto it = events_.begin(); it != events_.end();) {
    // An empty list is dropped as well as an expired one: nothing may be read from it.
    if (it->second.empty() || it->second.back() <= nowMs - windowMs_)
      it = events_.erase(it);
    else
      ++it;
  }
}

}  // namespace vendrika::cloud
