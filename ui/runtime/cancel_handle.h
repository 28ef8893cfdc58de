#pragma once
// Keeps something running (a timer, a listener, a stream subscription) for as long as the handle
// lives; destroying or cancelling it stops that at once.
#include <functional>
#include <utility>

namespace vendrika::runtime {

class CancelHandle {
 public:
  CancelHandle() = default;
  explicit CancelHandle(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  CancelHandle(CancelHandle&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  CancelHandle& operator=(CancelHandle&& other) noexcept {
    if (this != &other) {
      cancel();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  CancelHandle(const CancelHandle&) = delete;
  CancelHandle& operator=(const CancelHandle&) = delete;
  ~CancelHandle() { cancel(); }
  void cancel() {
    if (cancel_) std::exchange(cancel_, nullptr)();
  }
  bool active() const { return static_cast<bool>(cancel_); }

 private:
  std::function<void()> cancel_;
};

}  // namespace vendrika::runtime
