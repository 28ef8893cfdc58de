/*
 * Posted work and timers share one map ordered by due time, then by id, so entries due together
 * run in the order they were added. Nothing runs until advance() is called.
 */
#include "ui/runtime/clock.h"

namespace vendrika::runtime {

Timer ManualClock::after(std::int64_t delayMs, std::function<void()> fn) {
  auto key = std::make_pair(now_ + std::max<std::int64_t>(delayMs, 0), nextId_++);
  timers_.emplace(key, std::move(fn));
  // Lets a Timer outlive its clock: cancelling then does nothing.
  std::weak_ptr<bool> alive = alive_;
  return Timer([this, key, alive] {
    if (alive.lock()) timers_.erase(key);
  });
}

void ManualClock::post(std::function<void()> fn) { timers_.emplace(std::make_pair(now_, nextId_++), std::move(fn)); }

bool ManualClock::runOne(std::int64_t until) {
  if (timers_.empty() || timers_.begin()->first.first > until) return false;
  // Taken out before it runs, so the callback may add timers or cancel its own.
  auto node = timers_.extract(timers_.begin());
  now_ = std::max(now_, node.key().first);
  node.mapped()();
  return true;
}

void ManualClock::advance(std::int64_t ms) {
  const std::int64_t until = now_ + ms;
  while (runOne(until)) {
  }
  now_ = until;
}

}  // namespace vendrika::runtime
