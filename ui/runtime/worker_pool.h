#pragma once
// The one way to do slow work (password hashing, picture processing, spreadsheets, big report
// reads, printer I/O): a few threads run it and its result comes back on the event thread, so
// every till of every store keeps getting its answers meanwhile.
//
// Work runs on a worker thread and must touch nothing the event thread owns (no document store,
// no session, no component): it takes copies of what it needs and returns a value. The
// completion gets that value, or the exception the work ended with, on the event thread.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace vendrika::runtime {

// What one piece of work gave: its value, or the exception it ended with.
template <typename T>
class WorkResult {
 public:
  explicit WorkResult(T value) : value_(std::move(value)) {}
  explicit WorkResult(std::exception_ptr error) : error_(std::move(error)) {}

  bool ok() const { return !error_; }
  // The value; rethrows the work's exception.
  T& value() {
    if (error_) std::rethrow_exception(error_);
    return *value_;
  }
  const std::exception_ptr& error() const { return error_; }

 private:
  std::optional<T> value_;
  std::exception_ptr error_;
};

class WorkerPool {
 public:
  // Hands a callback to the event thread; called from the worker threads, so it must be safe to
  // call from any thread (posting to the io_context is).
  using ToEventThread = std::function<void(std::function<void()>)>;

  WorkerPool(std::size_t threads, ToEventThread toEventThread);
  // Work not yet started is dropped and its completion never runs; running work finishes first.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs `work` on a worker, then `done` with its result on the event thread.
  template <typename T>
  void run(std::function<T()> work, std::function<void(WorkResult<T>)> done) {
    submit([work = std::move(work), done = std::move(done)]() -> std::function<void()> {
      try {
        return [done, result = std::make_shared<WorkResult<T>>(work())] { done(std::move(*result)); };
      } catch (...) {
        return [done, error = std::current_exception()] { done(WorkResult<T>(error)); };
      }
    });
  }

  // Hands `fn` to the event thread to run after the current work: for answers that need no
  // worker but must not arrive inside the call that asked for them.
  void deliver(std::function<void()> fn) { toEventThread_(std::move(fn)); }

  // Blocks until nothing is queued or running, every completion having been handed to the event
  // thread: page tests and benchmarks call it before they run the event loop.
  void waitIdle();

  std::size_t threadCount() const { return threads_.size(); }

 private:
  // A job runs on a worker and returns the completion to hand to the event thread.
  using Job = std::function<std::function<void()>()>;
  void submit(Job job);
  void workLoop();

  ToEventThread toEventThread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> queue_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace vendrika::runtime
