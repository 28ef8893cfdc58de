// The worker pool: slow work runs beside the event thread, and its value or its failure comes
// back to the event thread, never within the call that started it.
#include "ui/runtime/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

TEST(WorkerPool, ValuesAndFailuresComeBackOnTheEventThread) {
  EventLoop loop;
  WorkerPool pool(2, loop.poster());
  const auto eventThread = std::this_thread::get_id();
  std::thread::id workThread;
  std::optional<int> value;
  std::string failure;
  pool.run<int>(
      [&] {
        workThread = std::this_thread::get_id();
        return 42;
      },
      [&](WorkResult<int> result) {
        EXPECT_EQ(std::this_thread::get_id(), eventThread);
        value = result.value();
      });
  pool.run<int>([]() -> int { throw std::runtime_error("out of memory"); },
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
  EXPECT_EQ(pool.threadCount(), 2u);
}

TEST(WorkerPool, WorkRunsSideBySideOnEveryThread) {
  EventLoop loop;
  WorkerPool pool(2, loop.poster());
  // Each piece waits (a bounded while) until both have started: only two threads let both meet.
  std::atomic<int> started{0};
  int met = 0;
  for (int i = 0; i < 2; ++i)
    pool.run<bool>(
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

}  // namespace
