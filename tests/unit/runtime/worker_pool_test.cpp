// The worker pool: slow work runs beside the event thread, and its value or its failure comes
// back to the event thread, never within the call that started it. The threads are shared out
// by owner, and short work never waits behind long work.
#include "ui/runtime/worker_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace vendrika::runtime;

namespace {

// The test thread plays the event thread: completions queue here until run() is called.
class EventLoop {
 public:
  WorkerPool::ToEventThread poster() {
    return [this](std::function<void()> fn) {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(fn));
    };
  }
  std::size_t run() {
    std::vector<std::function<void()>> ready;
    {
      std::lock_guard lock(mutex_);
      ready.swap(queue_);
    }
    for (auto& fn : ready) fn();
    return ready.size();
  }

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> queue_;
};

// Which pieces of work have started, in order; the test waits for the ones it expects.
class Starts {
 public:
  void add(const std::string& label) {
    {
      std::lock_guard lock(mutex_);
      order_.push_back(label);
    }
    changed_.notify_all();
  }
  void waitFor(const std::string& label) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return std::find(order_.begin(), order_.end(), label) != order_.end(); });
  }
  std::vector<std::string> order() {
    std::lock_guard lock(mutex_);
    return order_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> order_;
};

// Work that holds its thread until the test opens the gate.
class Gate {
 public:
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  void pass() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// Runs a piece labelled `label` that records its start, then waits at `gate` when given.
void start(WorkerPool& pool, Starts& starts, const WorkOwner& owner, WorkKind kind, const std::string& label,
           Gate* gate = nullptr) {
  pool.run<bool>(
      owner, kind,
      [&starts, label, gate] {
        starts.add(label);
        if (gate) gate->pass();
        return true;
      },
      [](WorkResult<bool>) {});
}

std::size_t startedOf(const std::vector<std::string>& order, const std::string& prefix) {
  return std::count_if(order.begin(), order.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

TEST(WorkerPool, ValuesAndFailuresComeBackOnTheEventThread) {
  EventLoop loop;
  WorkerPool pool(2, loop.poster());
  const auto eventThread = std::this_thread::get_id();
  std::thread::id workThread;
  std::optional<int> value;
  std::string failure;
  pool.run<int>(
      {"store", "session"}, WorkKind::Long,
      [&] {
        workThread = std::this_thread::get_id();
        return 42;
      },
      [&](WorkResult<int> result) {
        EXPECT_EQ(std::this_thread::get_id(), eventThread);
        value = result.value();
      });
  pool.run<int>({"store", "session"}, WorkKind::Long, []() -> int { throw std::runtime_error("out of memory"); },
                [&](WorkResult<int> result) {
                  EXPECT_FALSE(result.ok());
                  try {
                    result.value();
                  } catch (const std::runtime_error& e) {
                    failure = e.what();
                  }
                });
  bool delivered = false;
  pool.deliver([&] { delivered = true; });
  EXPECT_FALSE(value);
  EXPECT_FALSE(delivered) << "nothing runs within the call";

  pool.waitIdle();
  EXPECT_FALSE(value) << "nothing runs before the event loop does";
  EXPECT_EQ(loop.run(), 3u);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(failure, "out of memory");
  EXPECT_TRUE(delivered);
  EXPECT_NE(workThread, eventThread);
  EXPECT_EQ(pool.threadCount(), 3u) << "one more thread for short work";
}

TEST(WorkerPool, WorkRunsSideBySideOnEveryThread) {
  EventLoop loop;
  WorkerPool pool(2, loop.poster());
  // Each piece waits (a bounded while) until both have started: only two threads let both meet.
  std::atomic<int> started{0};
  int met = 0;
  for (const std::string store : {"one", "two"})
    pool.run<bool>(
        {store, store + "-till"}, WorkKind::Long,
        [&] {
          ++started;
          const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
          while (started < 2 && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
          return started == 2;
        },
        [&](WorkResult<bool> result) { met += result.value(); });
  pool.waitIdle();
  loop.run();
  EXPECT_EQ(met, 2);
}

// One member's pile of big pictures takes one thread at most: another store's work and a
// sign-in's password check start while all of the pile is still there.
TEST(WorkerPool, OneOwnersPileLeavesRoomForOthers) {
  EventLoop loop;
  WorkerPool pool(2, loop.poster());
  Starts starts;
  Gate pictures;
  const WorkOwner member{"store-a", "till-1"};
  for (int i = 0; i < 24; ++i) start(pool, starts, member, WorkKind::Long, "picture " + std::to_string(i), &pictures);
  start(pool, starts, {"store-b", "till-9"}, WorkKind::Long, "other store's report");
  start(pool, starts, {"", "10.0.0.7"}, WorkKind::Short, "sign-in");
  start(pool, starts, member, WorkKind::Short, "member's PIN");
  starts.waitFor("other store's report");
  starts.waitFor("sign-in");
  starts.waitFor("member's PIN");
  EXPECT_EQ(startedOf(starts.order(), "picture "), 1u) << "the rest of the pile waits in its own queue";

  pictures.open();
  pool.waitIdle();
  loop.run();
  const auto order = starts.order();
  EXPECT_EQ(startedOf(order, "picture "), 24u);
  std::vector<std::string> pile;
  std::copy_if(order.begin(), order.end(), std::back_inserter(pile), [](const std::string& l) { return l.rfind("picture ", 0) == 0; });
  for (std::size_t i = 0; i < pile.size(); ++i) EXPECT_EQ(pile[i], "picture " + std::to_string(i)) << "one owner's work keeps its order";
}

// Short work has a thread long work never takes, and starts before long work on the others.
TEST(WorkerPool, ShortWorkNeverWaitsBehindLongWork) {
  EventLoop loop;
  WorkerPool pool(1, loop.poster());
  Starts starts;
  Gate report, firstHash;
  start(pool, starts, {"store-a", "till-1"}, WorkKind::Long, "report", &report);
  starts.waitFor("report");
  start(pool, starts, {"store-b", "till-2"}, WorkKind::Long, "spreadsheet");
  start(pool, starts, {"store-c", "till-3"}, WorkKind::Short, "first hash", &firstHash);
  starts.waitFor("first hash");  // on the thread kept for short work, the other one being busy
  start(pool, starts, {"store-d", "till-4"}, WorkKind::Short, "second hash");
  report.open();
  starts.waitFor("second hash");
  firstHash.open();
  pool.waitIdle();
  loop.run();
  EXPECT_EQ(starts.order(), (std::vector<std::string>{"report", "first hash", "second hash", "spreadsheet"}))
      << "the freed thread took the short work that came after the long";
}

// The share of one session, and of one store; between owners, the next waiting one starts.
TEST(WorkerPool, SessionsAndStoresKeepToTheirShares) {
  struct Case {
    const char* what;
    std::size_t threads;
    std::vector<std::pair<WorkOwner, std::string>> held;  // submitted in this order, all held
    std::vector<std::string> started;                     // what starts while they are held
  };
  const std::vector<Case> cases = {
      {"a store's two sessions fill its half of four threads; a third session and the first "
       "session's second piece wait, another store starts",
       4,
       {{{"x", "s1"}, "x s1 first"},
        {{"x", "s1"}, "x s1 second"},
        {{"x", "s2"}, "x s2"},
        {{"x", "s3"}, "x s3"},
        {{"y", "s4"}, "y s4"}},
       {"x s1 first", "x s2", "y s4"}},
      {"work of no store is counted by its caller", 2,
       {{{"", "10.0.0.1"}, "first caller"}, {{"", "10.0.0.1"}, "first caller again"}, {{"", "10.0.0.2"}, "second caller"}},
       {"first caller", "second caller"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EventLoop loop;
    Starts starts;
    Gate held;
    {
      WorkerPool pool(c.threads, loop.poster());
      for (const auto& [owner, label] : c.held) start(pool, starts, owner, WorkKind::Long, label, &held);
      for (const std::string& label : c.started) starts.waitFor(label);
      auto order = starts.order();
      std::sort(order.begin(), order.end());
      auto expected = c.started;
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(order, expected);
      held.open();
      pool.waitIdle();
    }
    EXPECT_EQ(starts.order().size(), c.held.size());
  }
}

// Owners with waiting work take turns, each starting its next piece after the others'.
TEST(WorkerPool, WaitingOwnersTakeTurns) {
  EventLoop loop;
  WorkerPool pool(1, loop.poster());
  Starts starts;
  Gate busy;
  start(pool, starts, {"store-c", "till"}, WorkKind::Long, "c", &busy);
  starts.waitFor("c");
  for (const char* label : {"a1", "a2", "a3"}) start(pool, starts, {"store-a", "till"}, WorkKind::Long, label);
  for (const char* label : {"b1", "b2"}) start(pool, starts, {"store-b", "till"}, WorkKind::Long, label);
  busy.open();
  pool.waitIdle();
  EXPECT_EQ(starts.order(), (std::vector<std::string>{"c", "a1", "b1", "a2", "b2", "a3"}));
}

}  // namespace
