#include "ui/runtime/worker_pool.h"

#include <algorithm>

namespace vendrika::runtime {

namespace {

// The names an owner is counted under in a lane; empty parts count for nothing.
std::string storeKey(const WorkOwner& owner) { return owner.store.empty() ? "" : "store " + owner.store; }
std::string sessionKey(const WorkOwner& owner) { return owner.session.empty() ? "" : "session " + owner.session; }
// Work waits in the queue of its store and session.
std::string queueKey(const WorkOwner& owner) { return storeKey(owner) + "\n" + sessionKey(owner); }

// A store may keep half of a lane's threads busy, and one session in it half of that: with the
// two threads of a small server, one each, so another store always finds a thread.
std::size_t storeShare(std::size_t threads) { return std::max<std::size_t>(1, threads / 2); }
std::size_t sessionShare(std::size_t threads) { return std::max<std::size_t>(1, threads / 4); }

}  // namespace

WorkerPool::WorkerPool(std::size_t threads, ToEventThread toEventThread)
    : toEventThread_(std::move(toEventThread)) {
  threads = std::max<std::size_t>(threads, 1);
  lane(WorkKind::Long).threads = threads;
  lane(WorkKind::Short).threads = threads + 1;
  threads_.reserve(threads + 1);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { workLoop(false); });
  threads_.emplace_back([this] { workLoop(true); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (Lane& lane : lanes_) {
      lane.waiting.clear();
      lane.turns.clear();
    }
    queued_ = 0;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void WorkerPool::submit(WorkOwner owner, WorkKind kind, Job job) {
  {
    std::lock_guard lock(mutex_);
    Lane& into = lane(kind);
    const std::string key = queueKey(owner);
    auto& queue = into.waiting[key];
    if (queue.empty()) into.turns.push_back(key);
    queue.push_back(Queued{std::move(owner), std::move(job)});
    ++queued_;
  }
  // Which thread may start it depends on its kind and its owner's shares: every thread looks.
  wake_.notify_all();
}

void WorkerPool::waitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return queued_ == 0 && running_ == 0; });
}

bool WorkerPool::underShares(const Lane& lane, const WorkOwner& owner) const {
  const auto below = [&](const std::string& key, std::size_t share) {
    if (key.empty()) return true;
    auto it = lane.running.find(key);
    return it == lane.running.end() || it->second < share;
  };
  return below(storeKey(owner), storeShare(lane.threads)) && below(sessionKey(owner), sessionShare(lane.threads));
}

void WorkerPool::count(Lane& lane, const WorkOwner& owner, bool starting) {
  for (const std::string& key : {storeKey(owner), sessionKey(owner)}) {
    if (key.empty()) continue;
    if (starting) {
      ++lane.running[key];
    } else if (auto it = lane.running.find(key); it != lane.running.end() && --it->second == 0) {
      lane.running.erase(it);
    }
  }
}

std::optional<WorkerPool::Taken> WorkerPool::take(bool shortOnly) {
  for (WorkKind kind : {WorkKind::Short, WorkKind::Long}) {
    if (kind == WorkKind::Long && shortOnly) break;
    Lane& from = lane(kind);
    for (auto turn = from.turns.begin(); turn != from.turns.end(); ++turn) {
      auto queue = from.waiting.find(*turn);
      if (!underShares(from, queue->second.front().owner)) continue;
      Taken taken{kind, std::move(queue->second.front())};
      queue->second.pop_front();
      // The owner's next piece waits for the turns of everyone else.
      const std::string key = *turn;
      from.turns.erase(turn);
      if (queue->second.empty()) from.waiting.erase(queue);
      else from.turns.push_back(key);
      count(from, taken.queued.owner, true);
      --queued_;
      ++running_;
      return taken;
    }
  }
  return std::nullopt;
}

void WorkerPool::workLoop(bool shortOnly) {
  for (;;) {
    std::optional<Taken> taken;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || (taken = take(shortOnly)).has_value(); });
      if (!taken) return;  // stopping
    }
    // The job catches what its work throws; only the hand-over itself could fail here.
    toEventThread_(taken->queued.job());
    {
      std::lock_guard lock(mutex_);
      count(lane(taken->kind), taken->queued.owner, false);
      --running_;
    }
    // A share came free: work that waited for it may start now.
    wake_.notify_all();
    idle_.notify_all();
  }
}

}  // namespace vendrika::runtime
