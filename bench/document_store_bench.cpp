// Live listeners under a shop's load: 50 sessions each watch the items of a store of 10,000
// items and its open bills; one item update must reach all 50. Prints the time from the write to
// the 50th snapshot, the memory the listeners hold, and the sustained rate of updates to one
// document. Usage: document_store_bench [DATABASE_URL]  (default: an SQLite file in /tmp)
#include "ui/cloud/store_factory.h"

#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace vendrika;
using namespace vendrika::cloud;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kItems = 10'000;
// Items of a second store in the same collection, which the listeners' storeID filter has to leave
// out.
constexpr int kOtherStoreItems = 2'000;
constexpr int kOpenBills = 200;
constexpr int kSessions = 50;
constexpr int kRounds = 30;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Resident memory of this process, read from Linux's procfs in kB; 0 where that file or its VmRSS
// line is missing.
long residentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The substr skips the six characters of the label; stol then passes over the padding and stops
  // at the unit, so "VmRSS:   2048 kB" gives 2048.
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// An item as the items page stores it, with a short history of stock and sales.
Json item(const std::string& storeID, int n) {
  Json stocks = Json::array(), sales = Json::array();
  for (int i = 0; i < 3; ++i)
    stocks.push_back({{"time", 1700000000000 + i}, {"quantity", 24}, {"cost", 80}, {"by", "admin-1"}});
  for (int i = 0; i < 5; ++i)
    sales.push_back({{"time", 1700000100000 + i},
                     {"quantity", 1},
                     {"price", 120},
                     {"bill", "bill-" + std::to_string(i)}});
  return {{"storeID", storeID},
          {"active", true},
          {"name", "Item " + std::to_string(n)},
          {"price", 120},
          {"cost", 80},
          {"folder", "Drinks"},
          {"barcode", "616100" + std::to_string(100000 + n)},
          {"trackStock", true},
          {"maxDiscount", 10},
          {"stocks", stocks},
          {"sales", sales},
          {"creator", "admin-1"},
          {"time", 1700000000000 + n}};
}

Json bill(const std::string& storeID, int n, bool active) {
  return {{"storeID", storeID},
          {"active", active},
          {"table", "T" + std::to_string(n)},
          {"cart", Json::array({{{"item", "i1"}, {"quantity", 2}, {"price", 120}}})},
          {"openingTime", 1700000000000 + n}};
}

// Runs the event loop until `done`; false when nothing arrives for a second. A loop that ran out
// of work stops and must be restarted.
template <class Done>
bool runUntil(boost::asio::io_context& io, Done done) {
  // The condition is tested between single handlers, so the loop stops right after the one that
  // fulfils it. The one-second limit applies to each wait, not to the whole call.
  while (!done()) {
    io.restart();
    if (io.run_one_for(std::chrono::seconds(1)) == 0) return false;
  }
  return true;
}

struct Percentiles {
  double median, worst;
};

// Sorts its own copy, so the caller's order stays. The values must not be empty. With an even
// count the median is the upper of the two middle values: index 15 of 30.
Percentiles percentilesOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.back()};
}

// A folder of the run's own, removed on every way out of main.
struct TemporaryFolder {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("vendrika-bench-" + std::to_string(std::random_device()()));
  TemporaryFolder() { std::filesystem::create_directories(path); }
  ~TemporaryFolder() { std::filesystem::remove_all(path); }
};

}  // namespace

int main(int argc, char** argv) {
  // Declared before the io_context and the store's block, so it is destroyed last, once the store
  // using the folder is gone.
  const TemporaryFolder folder;
  const auto& dir = folder.path;
  const std::string url = argc > 1 ? argv[1] : "sqlite:" + (dir / "bench.db").string();
  boost::asio::io_context io;
  {
    auto store = openDocumentStore(url, dir, io);
    // Collections of this run's own, removed at the end from a database that outlives the run.
    const std::string run = std::to_string(std::random_device()());
    const std::string items = "benchItems" + run, bills = "benchBills" + run, storeID = "store-X";

    auto start = Clock::now();
    std::vector<std::string> itemIds;
    for (int n = 0; n < kItems; ++n) itemIds.push_back(store->add(items, item(storeID, n)));
    for (int n = 0; n < kOtherStoreItems; ++n) store->add(items, item("store-Y", n));
    // The first 200 bills are open and the next 200 closed, so the listeners' active filter has
    // something to exclude.
    for (int n = 0; n < 2 * kOpenBills; ++n) store->add(bills, bill(storeID, n, n < kOpenBills));
    const int written = kItems + kOtherStoreItems + 2 * kOpenBills;
    // Only the scheme before the first colon is printed, so "sqlite:/tmp/x" shows as "sqlite" and
    // the rest of a database URL stays out of the output.
    std::printf("backend: %s\n", url.substr(0, url.find(':')).c_str());
    std::printf("populate: %d documents in %.0f ms (%.0f adds/s)\n", written, millisecondsSince(start),
                written / millisecondsSince(start) * 1000);

    // The listener callbacks hold these by reference. They are declared before the subscriptions
    // and so outlive them, on the early returns too.
    int itemSnapshots = 0, billSnapshots = 0;
    Clock::time_point lastDelivery;
    std::vector<Subscription> subscriptions;
    // One session: its items and its open bills.
    auto openSession = [&] {
      subscriptions.push_back(store->listen(
          Query(items).where("storeID", "==", storeID).where("active", "==", true),
          [&](const std::vector<Document>& documents) {
            // A wrong count is reported but still counted as a snapshot, so the run goes on.
            if (documents.size() != kItems)
              std::fprintf(stderr, "unexpected item count %zu\n", documents.size());
            ++itemSnapshots;
            // Each delivery overwrites this, so after a round it holds the time of the last one.
            lastDelivery = Clock::now();
          },
          [](const std::string& message) {
            std::fprintf(stderr, "listener failed: %s\n", message.c_str());
          }));
      subscriptions.push_back(
          store->listen(Query(bills).where("storeID", "==", storeID).where("active", "==", true),
                        [&](const std::vector<Document>&) { ++billSnapshots; }));
    };
    auto firstSnapshots = [&](int sessions) {
      // The counters are not reset between the first session and the others, so the target is the
      // total so far: 1, then 50. The test is for equality; a surplus snapshot would leave it
      // unmet until the wait runs out.
      return runUntil(io, [&] { return itemSnapshots == sessions && billSnapshots == sessions; });
    };

    const long rssBefore = residentKilobytes();
    start = Clock::now();
    openSession();
    if (!firstSnapshots(1)) {
      std::fprintf(stderr, "first snapshots missing\n");
      return 1;
    }
    const double firstSessionMs = millisecondsSince(start);
    const long rssFirst = residentKilobytes();
    start = Clock::now();
    // Starts at 1 because the first session is already open, which makes 49 more.
    for (int s = 1; s < kSessions; ++s) openSession();
    if (!firstSnapshots(kSessions)) {
      std::fprintf(stderr, "first snapshots missing\n");
      return 1;
    }
    std::printf("open the first session: %.0f ms; %d more: %.0f ms\n", firstSessionMs, kSessions - 1,
                millisecondsSince(start));
    std::printf(
        "memory: first session %.1f MiB (the parsed documents included), each further session %.2f MiB, "
        "all %d: %.1f MiB\n",
        (rssFirst - rssBefore) / 1024.0, (residentKilobytes() - rssFirst) / 1024.0 / (kSessions - 1),
        kSessions, (residentKilobytes() - rssBefore) / 1024.0);

    std::vector<double> toLast, writeOnly;
    for (int round = 0; round < kRounds; ++round) {
      // Cleared before the write so that only this round's deliveries count. The bill counter is
      // left alone, as no bill changes here.
      itemSnapshots = 0;
      // The step spreads the rounds over the catalogue without repeating an item: round 1 takes
      // item 337 and round 29 item 9773, still below 10,000.
      const auto& id = itemIds[static_cast<std::size_t>(round * 337 % kItems)];
      start = Clock::now();
      // Prices start at 121 because the items were stored with 120, so each round really changes
      // its document.
      store->update(items, id, {FieldChange::set("price", 121 + round)});
      writeOnly.push_back(millisecondsSince(start));
      if (!runUntil(io, [&] { return itemSnapshots == kSessions; })) {
        std::fprintf(stderr, "snapshots after an update missing\n");
        return 1;
      }
      // Measured to the time noted in the callback, which leaves out the event loop's return after
      // the last snapshot.
      toLast.push_back(std::chrono::duration<double, std::milli>(lastDelivery - start).count());
    }
    const auto last = percentilesOf(toLast), write = percentilesOf(writeOnly);
    std::printf(
        "one item update to the %dth snapshot: median %.2f ms, worst %.2f ms (the write alone: median %.2f "
        "ms)\n",
        kSessions, last.median, last.worst, write.median);

    int updates = 0;
    start = Clock::now();
    while (millisecondsSince(start) < 3000) {
      // The price rises with the count, so no write repeats the value before it.
      store->update(items, itemIds[0], {FieldChange::set("price", 200 + updates)});
      ++updates;
      io.restart();
      // Runs only the handlers that are ready and does not wait for snapshots, so the rate counts
      // writes rather than completed deliveries.
      io.poll();
    }
    std::printf("sustained updates of one document with %d listeners: %.0f /s\n", 2 * kSessions,
                updates / millisecondsSince(start) * 1000);
    // The subscriptions are released before the documents they watch are removed.
    subscriptions.clear();
    // Only a database named on the command line needs this; the default SQLite file goes with the
    // temporary folder.
    if (argc > 1)
      for (const auto& collection : {items, bills})
        for (const auto& document : store->query(Query(collection))) store->remove(collection, document.id);
  }
  return 0;
}
