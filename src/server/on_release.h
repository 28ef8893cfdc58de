#pragma once
// A share of a limit held by a connection: `release` runs when the last holder lets go.
#include <functional>
#include <memory>

namespace vendrika::server {

inline std::shared_ptr<void> onRelease(std::function<void()> release) {
  struct Holder {
    explicit Holder(std::function<void()> fn) : release(std::move(fn)) {}
    ~Holder() { release(); }
    std::function<void()> release;
  };
  return std::make_shared<Holder>(std::move(release));
}

}  // namespace vendrika::server
