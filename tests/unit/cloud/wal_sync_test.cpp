#include "ui/cloud/wal_sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace vendrika::cloud {
namespace {

namespace fs = std::filesystem;

fs::path logFile(const std::string& name) {
  fs::path file = fs::temp_directory_path() / ("vendrika-wal-" + name + "-" + std::to_string(::getpid()));
  std::ofstream(file) << "frames";
  return file;
}

// Commits arriving while a sync runs wait for the next one, all together: a burst of commits costs
// a few syncs, not one each, and a waiter returns only once its commit is covered.
TEST(WalSync, CommitsOfOneMomentShareASync) {
  const fs::path file = logFile("burst");
  std::atomic<int> checkpoints{0};
  {
    WalSync sync(file.string(), [&] { ++checkpoints; });
    std::vector<std::thread> committers;
    for (int t = 0; t < 4; ++t)
      committers.emplace_back([&] {
        for (int i = 0; i < 500; ++i) sync.committed();
      });
    for (auto& committer : committers) committer.join();
    sync.waitDurable();
    EXPECT_GE(sync.syncs(), 1u);
    EXPECT_LT(sync.syncs(), 2000u);
    EXPECT_EQ(checkpoints.load(), static_cast<int>(sync.syncs()));
  }
  fs::remove(file);
}

TEST(WalSync, SyncsWhatWasCommittedBeforeItEnds) {
  const fs::path file = logFile("end");
  std::atomic<int> syncs{0};
  {
    WalSync sync(file.string(), [&] { ++syncs; });
    sync.committed();
  }
  EXPECT_EQ(syncs.load(), 1);
  fs::remove(file);
}

TEST(WalSync, NothingCommittedNeedsNoSync) {
  std::atomic<int> syncs{0};
  {
    WalSync sync((fs::temp_directory_path() / "vendrika-wal-absent").string(), [&] { ++syncs; });
    sync.waitDurable();
  }
  EXPECT_EQ(syncs.load(), 0);
}

}  // namespace
}  // namespace vendrika::cloud
