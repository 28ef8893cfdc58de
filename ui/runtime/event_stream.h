#pragma once
// A stream of events pages subscribe to for their lifetime (the subscription ends with its
// handle). Emitting runs every current subscriber in subscription order, on the event thread.
#include "ui/runtime/cancel_handle.h"

#include <functional>
#include <map>
#include <memory>

namespace vendrika::runtime {

using StreamSubscription = CancelHandle;

template <typename T>
class EventStream {
 public:
  using Listener = std::function<void(const T&)>;

  [[nodiscard]] StreamSubscription subscribe(Listener listener) {
    int id = state_->nextId++;
    state_->listeners[id] = std::move(listener);
    std::weak_ptr<State> weak = state_;
    return StreamSubscription([weak, id] {
      if (auto s = weak.lock()) s->listeners.erase(id);
    });
  }

  void emit(const T& value) {
    auto state = state_;  // a listener may destroy the stream's owner
    auto listeners = state->listeners;
    for (auto& [id, fn] : listeners) {
      if (state->listeners.count(id)) fn(value);
    }
  }

 private:
  struct State {
    int nextId = 0;
    std::map<int, Listener> listeners;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace vendrika::runtime
