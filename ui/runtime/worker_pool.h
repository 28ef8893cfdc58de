#pragma once
// The one way to do slow work (password hashing, picture processing, spreadsheets, big report
// reads, printer I/O): a few threads run it and its result comes back on the event thread, so
// every till of every store keeps getting its answers meanwhile.
//
// Work runs on a worker thread and must touch nothing the event thread owns (no document store,
// no session, no component): it takes copies of what it needs and returns a value. The
// completion gets that value, or the exception the work ended with, on the event thread.
//
// The threads are shared fairly. Each store, and each session within it, keeps at most its
// share of them busy; what it asks beyond that waits in its own queue while the work of others
// starts first, one owner after the other. Short work (what a person waits on at the sign-in or
// the lock screen) starts before any long work and has one thread that long work never takes.
#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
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

// Whose work it is: the pool's share is counted by store and by session.
struct WorkOwner {
  std::string store;    // the store it is for; empty for work of no store (signing in)
  std::string session;  // the page session, or the address of an HTTP caller
};

enum class WorkKind {
  // A person waits on it and it ends within a fraction of a second: password and PIN hashing.
  Short,
  // Pictures, spreadsheets, report reads, printer and network calls.
  Long,
};

class WorkerPool {
 public:
  // Hands a callback to the event thread; called from the worker threads, so it must be safe to
  // call from any thread (posting to the io_context is).
  using ToEventThread = std::function<void(std::function<void()>)>;

  // `threads` run any work; one more runs short work only.
  WorkerPool(std::size_t threads, ToEventThread toEventThread);
  // Work not yet started is dropped and its completion never runs; running work finishes first.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs `work` for `owner` on a worker, then `done` with its result on the event thread.
  template <typename T>
  void run(WorkOwner owner, WorkKind kind, std::function<T()> work, std::function<void(WorkResult<T>)> done) {
    submit(std::move(owner), kind, [work = std::move(work), done = std::move(done)]() -> std::function<void()> {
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
  struct Queued {
    WorkOwner owner;
    Job job;
  };
  // The work of one kind: waiting by owner, and running by store and by session.
  struct Lane {
    std::size_t threads = 0;  // the threads that may run this kind
    std::map<std::string, std::deque<Queued>> waiting;
    std::deque<std::string> turns;  // owners with waiting work, the next to start first
    std::map<std::string, std::size_t> running;
  };
  struct Taken {
    WorkKind kind;
    Queued queued;
  };
  void submit(WorkOwner owner, WorkKind kind, Job job);
  void workLoop(bool shortOnly);
  // Takes out the next job a thread may start (short work first, then long unless
  // `shortOnly`): the first owner in turn still under its shares. Called with the mutex held.
  std::optional<Taken> take(bool shortOnly);
  bool underShares(const Lane& lane, const WorkOwner& owner) const;
  void count(Lane& lane, const WorkOwner& owner, bool starting);
  Lane& lane(WorkKind kind) { return lanes_[kind == WorkKind::Short ? 0 : 1]; }

  ToEventThread toEventThread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::array<Lane, 2> lanes_;
  std::size_t queued_ = 0;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace vendrika::runtime
