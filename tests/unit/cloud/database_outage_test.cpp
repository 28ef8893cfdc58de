// Two servers on one PostgreSQL database that stops for a few seconds and starts again: the
// live lists of both follow what is stored once it is back, without being opened again, and
// a write meets either success or the plain message, never the driver's text. The database is
// a throwaway cluster of the test's own, as the test stops it; it runs where
// VENDRIKA_TEST_PG_URL says PostgreSQL tests run.
#include "ui/cloud/store_factory.h"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <thread>

namespace vendrika::cloud {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// What scripts/pg_cluster.sh prints, the URL when it starts a cluster.
std::string runClusterScript(const std::string& command, const fs::path& dir) {
  const std::string line = std::string(VENDRIKA_PG_CLUSTER) + " " + command + " '" + dir.string() + "'";
  FILE* pipe = ::popen(line.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + line);
  std::string out;
  std::array<char, 256> buffer;
  while (std::fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
  if (::pclose(pipe) != 0) throw std::runtime_error(line + " failed");
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

class ThrowawayCluster {
 public:
  ThrowawayCluster()
      : dir_(fs::temp_directory_path() / ("vendrika-outage-" + std::to_string(std::random_device{}()))),
        url_(runClusterScript("start", dir_)) {}
  ~ThrowawayCluster() { runClusterScript("stop", dir_); }
  const std::string& url() const { return url_; }
  void halt() { runClusterScript("halt", dir_); }
  void resume() { runClusterScript("resume", dir_); }

 private:
  fs::path dir_;
  std::string url_;
};

// One server process: its event loop, its store and the live lists a page of a store keeps
// (a store's open bills, as the shared store state listens to them, and the store document).
struct Server {
  explicit Server(const std::string& url) : store(openDocumentStore(url, {}, io)) {
    bills = store->listenChanges(
        Query("bills").where("storeID", "==", "s1"),
        [this](const QuerySnapshot& snapshot) {
          shownBills.clear();
          for (const auto& bill : snapshot.documents) shownBills[bill.id] = bill.data()["n"].get<int>();
        },
        [this](const std::string& error) { errors.push_back(error); });
    storeDocument = store->listenDocument(
        "stores", "s1", [this](const Document& doc) { shownName = doc.exists ? text(doc.data(), "name") : ""; },
        [this](const std::string& error) { errors.push_back(error); });
  }

  boost::asio::io_context io;  // outlives the store
  std::unique_ptr<DocumentStore> store;
  std::map<std::string, int> shownBills;  // bill id to its "n"
  std::string shownName;
  std::vector<std::string> errors;
  Subscription bills, storeDocument;
};

// Runs the servers' event loops until `done` holds or the time is up.
template <class Done>
bool pumpUntil(const std::vector<Server*>& servers, Done done, std::chrono::milliseconds limit = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::size_t ran = 0;
    for (Server* server : servers) {
      server->io.restart();
      ran += server->io.run_for(2ms);
    }
    if (ran == 0) std::this_thread::sleep_for(1ms);
  }
  return true;
}

void pumpFor(const std::vector<Server*>& servers, std::chrono::milliseconds time) {
  pumpUntil(servers, [] { return false; }, time);
}

// What a page shows of a write that fails for want of the database.
const std::optional<std::string> kPlainMessage = std::string(kNoDatabaseConnection);

// The message a write failing now shows: none when it succeeded.
template <class Write>
std::optional<std::string> failureOf(Write write) {
  try {
    write();
    return std::nullopt;
  } catch (const StoreError& e) {
    return std::string(e.what());
  }
}

TEST(DatabaseOutage, LiveListsOfEveryServerFollowTheStoreAgainAndWritesFailPlainlyMeanwhile) {
  const char* pg = std::getenv("VENDRIKA_TEST_PG_URL");
  if (!pg || !*pg) GTEST_SKIP() << "VENDRIKA_TEST_PG_URL is not set";
  ThrowawayCluster cluster;
  Server a(cluster.url()), b(cluster.url());
  const std::vector<Server*> both{&a, &b};
  auto bill = [](int n) { return Json{{"storeID", "s1"}, {"n", n}}; };
  a.store->set("stores", "s1", {{"name", "Corner shop"}});
  a.store->set("bills", "kept", bill(1));
  a.store->set("bills", "gone", bill(2));
  const std::map<std::string, int> before{{"kept", 1}, {"gone", 2}};
  ASSERT_TRUE(pumpUntil(both, [&] { return a.shownBills == before && b.shownBills == before && b.shownName == "Corner shop"; }));

  cluster.halt();
  pumpFor(both, 1500ms);  // each server notices, and its first attempts to reconnect fail
  for (Server* server : both) {
    EXPECT_EQ(failureOf([&] { server->store->set("bills", "during", bill(3)); }), kPlainMessage);
    EXPECT_EQ(failureOf([&] { server->store->get("bills", "kept"); }), kPlainMessage);
  }
  // A page opened meanwhile: its first read waits for the database.
  std::optional<Document> otherStore;
  auto late = b.store->listenDocument("stores", "s2", [&](const Document& doc) { otherStore = doc; },
                                      [&](const std::string& error) { b.errors.push_back(error); });
  pumpFor(both, 1000ms);
  EXPECT_EQ(a.shownBills, before) << "the lists keep what they showed";
  EXPECT_EQ(b.shownName, "Corner shop");
  EXPECT_FALSE(otherStore);

  cluster.resume();
  // Right after, before either server's loop has run again: a write either succeeds or fails
  // plainly.
  const auto early = failureOf([&] { b.store->set("bills", "early", bill(4)); });
  if (early) {
    EXPECT_EQ(early, kPlainMessage);
  }
  // Another server writes before these two listen again: no notification reaches them.
  {
    boost::asio::io_context io;
    auto other = openDocumentStore(cluster.url(), {}, io);
    other->update("bills", "kept", {FieldChange::set("n", 10)});
    other->remove("bills", "gone");
    other->set("bills", "elsewhere", bill(5));
    other->update("stores", "s1", {FieldChange::set("name", "Corner shop 2")});
    other->set("stores", "s2", {{"name", "Other shop"}});
  }
  std::map<std::string, int> after{{"kept", 10}, {"elsewhere", 5}};
  if (!early) after["early"] = 4;
  ASSERT_TRUE(pumpUntil(both, [&] {
    return a.shownBills == after && b.shownBills == after && a.shownName == "Corner shop 2" &&
           b.shownName == "Corner shop 2" && otherStore;
  })) << "a shows " << a.shownBills.size() << " bills, b " << b.shownBills.size();
  EXPECT_EQ(text(otherStore->data(), "name"), "Other shop");

  // The first write of each server since succeeds: the one refused during the outage, made
  // again, and one more.
  EXPECT_EQ(failureOf([&] { a.store->set("bills", "during", bill(3)); }), std::nullopt);
  EXPECT_EQ(failureOf([&] { b.store->update("bills", "elsewhere", {FieldChange::set("n", 6)}); }), std::nullopt);
  if (early) {
    EXPECT_EQ(failureOf([&] { b.store->set("bills", "early", bill(4)); }), std::nullopt);
  }
  after["during"] = 3;
  after["early"] = 4;
  after["elsewhere"] = 6;
  ASSERT_TRUE(pumpUntil(both, [&] { return a.shownBills == after && b.shownBills == after; }));
  EXPECT_TRUE(a.errors.empty()) << a.errors.front();
  EXPECT_TRUE(b.errors.empty()) << b.errors.front();
}

}  // namespace
}  // namespace vendrika::cloud
