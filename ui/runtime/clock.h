#pragma once
// Time and deferred work for UI code. The server's clock runs on the event loop; page tests use
// ManualClock and move time forward by hand.
#include "ui/runtime/cancel_handle.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace vendrika::runtime {

// Cancels its timer when destroyed or cancelled.
using Timer = CancelHandle;

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since the epoch.
  virtual std::int64_t now() const = 0;
  // Runs `fn` once after `delayMs` on the event thread, unless the Timer is dropped first.
  virtual Timer after(std::int64_t delayMs, std::function<void()> fn) = 0;
  // Runs `fn` soon on the event thread, after the current work.
  virtual void post(std::function<void()> fn) = 0;
};

// A clock that moves only when told: for page tests.
class ManualClock : public Clock {
 public:
  explicit ManualClock(std::int64_t start = 1700000000000) : now_(start) {}
  std::int64_t now() const override { return now_; }
  Timer after(std::int64_t delayMs, std::function<void()> fn) override;
  void post(std::function<void()> fn) override;
  // Runs posted work and due timers, moving time forward by `ms` in timer order.
  void advance(std::int64_t ms);
  // Runs posted work (and timers already due) until none is left.
  void settle() { advance(0); }

 private:
  bool runOne(std::int64_t until);
  std::int64_t now_;
  std::uint64_t nextId_ = 0;
  std::multimap<std::pair<std::int64_t, std::uint64_t>, std::function<void()>> timers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vendrika::runtime
