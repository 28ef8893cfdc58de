#pragma once
// Group commit for a database in write-ahead-log mode. Its transactions commit into the log
// (the operating system's cache of it) without waiting for the disk; this thread then makes the
// log durable with one sync for every commit made since the previous sync. At a busy moment
// dozens of commits share one sync, and the thread that commits never waits on the disk.
//
// A commit survives a crash of the process at once, and a power cut from its group's sync on,
// a few milliseconds later.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vendrika::cloud {

class WalSync {
 public:
  // `logFile` is the log the commits write to; `afterSync` runs on the sync thread after each
  // sync (the database's checkpoint, which folds the log back into the database file).
  WalSync(std::string logFile, std::function<void()> afterSync);
  // Syncs what was committed before it returns.
  ~WalSync();
  WalSync(const WalSync&) = delete;
  WalSync& operator=(const WalSync&) = delete;

  // A transaction has committed into the log: it is synced with the next group.
  void committed();
  // Blocks until every commit made before the call has been synced (or its sync failed).
  void waitDurable();
  // Syncs made so far, for tests and benchmarks.
  std::uint64_t syncs() const;

 private:
  void run();
  void syncLog();

  const std::string logFile_;
  const std::function<void()> afterSync_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable synced_;
  std::uint64_t commits_ = 0;      // commits told so far
  std::uint64_t durableUpTo_ = 0;  // commits covered by a finished sync
  std::uint64_t syncs_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace vendrika::cloud
