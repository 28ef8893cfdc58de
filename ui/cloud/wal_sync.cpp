#include "ui/cloud/wal_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include "ui/runtime/console.h"

namespace vendrika::cloud {

WalSync::WalSync(std::string logFile, std::function<void()> afterSync)
    : logFile_(std::move(logFile)), afterSync_(std::move(afterSync)), thread_([this] { run(); }) {}

WalSync::~WalSync() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void WalSync::committed() {
  {
    std::lock_guard lock(mutex_);
    ++commits_;
  }
  wake_.notify_one();
}

void WalSync::waitDurable() {
  std::unique_lock lock(mutex_);
  const std::uint64_t upTo = commits_;
  synced_.wait(lock, [&] { return durableUpTo_ >= upTo; });
}

std::uint64_t WalSync::syncs() const {
  std::lock_guard lock(mutex_);
  return syncs_;
}

void WalSync::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [&] { return stopping_ || commits_ > durableUpTo_; });
    if (commits_ == durableUpTo_) return;  // stopping with nothing left to sync
    // Every commit told so far has written its part of the log: one sync covers them all, and
    // whatever commits while it runs goes with the next.
    const std::uint64_t upTo = commits_;
    lock.unlock();
    syncLog();
    if (afterSync_) afterSync_();
    lock.lock();
    durableUpTo_ = upTo;
    ++syncs_;
    synced_.notify_all();
  }
}

// The log is opened for each sync: a sync reaches the file's data whichever descriptor asks for
// it, and the database may have made the log anew since the last one.
void WalSync::syncLog() {
  const int fd = ::open(logFile_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;  // no log: nothing was committed into one
  if (::fdatasync(fd) != 0) runtime::consoleLine("document store", "the database log could not be synced to the disk");
  ::close(fd);
}

}  // namespace vendrika::cloud
