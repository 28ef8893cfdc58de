/*
 * Remembers recent event times per key within a sliding window. events_ holds the times of a key
 * in ascending order, and recorded_ lists the same keys from least to most recently recorded. An
 * entry keeps its place in that list, so the two must change together, and removal goes through
 * drop.
 */
#include "ui/cloud/rate_limit.h"

#include <algorithm>

namespace vendrika::cloud {

RateLimit::Entry RateLimit::drop(Entry entry) {
  recorded_.erase(entry->second.place);
  return events_.erase(entry);
}

// Null when nothing is left in the window, so latest may call back() on the result. With a window
// of 1000, an event at 5000 is gone at 6000.
std::deque<int64_t>* RateLimit::recent(const std::string& key, int64_t nowMs) {
  prune(nowMs);
  auto it = events_.find(key);
  if (it == events_.end()) return nullptr;
  auto& times = it->second.times;
  while (!times.empty() && times.front() <= nowMs - windowMs_) times.pop_front();
  if (times.empty()) {
    drop(it);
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
  auto it = events_.find(key);
  if (it == events_.end()) {
    recorded_.push_back(key);
    it = events_.emplace(key, Events{{}, std::prev(recorded_.end())}).first;
    // The key recorded longest ago makes room, even if its events still count.
    if (events_.size() > maxKeys_) drop(events_.find(recorded_.front()));
  } else {
    // Splicing moves the node without invalidating the stored place.
    recorded_.splice(recorded_.end(), recorded_, it->second.place);
  }
  auto& times = it->second.times;
  // Kept in time order, so the oldest leaves the window first.
  times.insert(std::upper_bound(times.begin(), times.end(), nowMs), nowMs);
  while (times.size() > limit_) times.pop_front();
}

void RateLimit::withdraw(const std::string& key, int64_t whenMs) {
  auto it = events_.find(key);
  if (it == events_.end()) return;
  auto& times = it->second.times;
  // Removes a single event of exactly this time; others sharing it stay.
  if (auto at = std::find(times.begin(), times.end(), whenMs); at != times.end()) times.erase(at);
  if (times.empty()) drop(it);
}

void RateLimit::forgive(const std::string& key) {
  if (auto it = events_.find(key); it != events_.end()) drop(it);
}

// Sweeps out keys nobody asks about again, at most once per window to spread the cost.
void RateLimit::prune(int64_t nowMs) {
  if (nowMs - lastPruneMs_ < windowMs_) return;
  lastPruneMs_ = nowMs;
  for (auto it = events_.begin(); it != events_.end();) {
    // An empty list is dropped as well as an expired one: nothing may be read from it.
    if (it->second.times.empty() || it->second.times.back() <= nowMs - windowMs_)
      it = drop(it);
    else
      ++it;
  }
}

}  // namespace vendrika::cloud
