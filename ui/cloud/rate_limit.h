#pragma once
// Counts events per key (a failed sign-in from an address, a mail sent for a store) within a
// sliding window, in memory. A restart forgives, which is acceptable for limits that slow abuse
// down rather than account for it. Memory follows only recent events: a key whose events have
// all left the window is dropped, and at most `maxKeys` keys are kept at all, so a flood of
// made-up keys (addresses, e-mails, devices) cannot grow it without end.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>

namespace vendrika::cloud {

inline constexpr std::size_t kDefaultRateLimitKeys = 100'000;

class RateLimit {
 public:
  // At most `limit` events of one key within `windowMs`. Past `maxKeys` keys the one recorded
  // least recently is forgotten: the keys a flood makes up push out each other first.
  RateLimit(std::size_t limit, int64_t windowMs, std::size_t maxKeys = kDefaultRateLimitKeys)
      : limit_(limit), windowMs_(windowMs), maxKeys_(maxKeys > 0 ? maxKeys : 1) {}

  // Whether one more event of `key` stays within the limit.
  bool allows(const std::string& key, int64_t nowMs) { return count(key, nowMs) < limit_; }
  // Events of `key` within the window ending now (at most the limit: older ones are not kept).
  std::size_t count(const std::string& key, int64_t nowMs);
  // The time of the latest event of `key` within the window.
  std::optional<int64_t> latest(const std::string& key, int64_t nowMs);

  void record(const std::string& key, int64_t nowMs);
  // Takes back one event recorded at `whenMs`: an attempt counted up front that succeeded.
  void withdraw(const std::string& key, int64_t whenMs);
  // Forgets every event of `key`.
  void forgive(const std::string& key);

  std::size_t trackedKeys() const { return events_.size(); }

 private:
  struct Events {
    std::deque<int64_t> times;  // in time order
    std::list<std::string>::iterator place;  // in recorded_
  };
  using Entry = std::unordered_map<std::string, Events>::iterator;

  // The events of `key` still within the window, or nullptr (and the key dropped) when none are.
  std::deque<int64_t>* recent(const std::string& key, int64_t nowMs);
  // Once a window, drops every key whose events have all left it.
  void prune(int64_t nowMs);
  Entry drop(Entry entry);

  std::size_t limit_;
  int64_t windowMs_;
  std::size_t maxKeys_;
  std::unordered_map<std::string, Events> events_;
  // The keys, least recently recorded first.
  std::list<std::string> recorded_;
  int64_t lastPruneMs_ = 0;
};

}  // namespace vendrika::cloud
