// One store's open bills (storeID == X, active == true) read from a database shared by 200
// stores of 5,000 bills each, against the same read from a database holding that store alone.
// The tenant key is indexed and narrows every store-scoped read first, so the two should cost
// about the same. Bills of the stores are written interleaved, as busy stores write them.
//
// Usage: store_scoped_query_bench [--benchmark_filter=...]
// SQLite always (files in /tmp); PostgreSQL too when VENDRIKA_BENCH_PG_URL names a database:
// there both sets of bills share the one documents table, in collections of the run's own that
// are removed at the end.
#include "ui/cloud/postgres_connection.h"
#include "ui/cloud/store_factory.h"

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace vendrika;
using namespace vendrika::cloud;

namespace {

constexpr int kStores = 200;
constexpr int kBillsPerStore = 5'000;
constexpr int kOpenEvery = 50;  // one bill in 50 is still open
constexpr int kBillsPerBatch = 5'000;
const std::string kReadStore = "store-0100";

std::string storeName(int n) {
  std::string digits = std::to_string(n);
  return "store-" + std::string(4 - digits.size(), '0') + digits;
}

Json bill(const std::string& storeID, int n) {
  const bool open = n % kOpenEvery == 0;
  Json created = {{"time", 1700000000000 + n}, {"by", "admin-1"}};
  Json cart = Json::array(
      {{{"id", "item-" + std::to_string(n % 97)},
        {"name", "Soda 500ml"},
        {"orderQuantity", 2},
        {"price", 60}},
       {{"id", "item-" + std::to_string(n % 89)}, {"name", "Chips"}, {"orderQuantity", 1}, {"price", 150}}});
  Json record = {{"storeID", storeID},
                 {"active", open},
                 {"invoiceNo", "INV" + std::to_string(n)},
                 {"table", "T" + std::to_string(n % 20)},
                 {"cart", cart},
                 {"total", 270},
                 {"created", created}};
  if (!open) record["closingTime"] = 1700000500000 + n;
  return record;
}

// A database of bills, filled the first time a benchmark reads it.
class BillDatabase {
 public:
  BillDatabase(std::string url, std::string collection, int stores)
      : url_(std::move(url)), collection_(std::move(collection)), stores_(stores) {}

  ~BillDatabase() {
    store_.reset();
    if (url_.starts_with("postgres"))
      PostgresConnection(url_).execute("DELETE FROM documents WHERE collection = $1::text", {collection_});
  }

  DocumentStore& store() {
    if (!store_) fill();
    return *store_;
  }
  const std::string& collection() const { return collection_; }

 private:
  void fill() {
    store_ = openDocumentStore(url_, std::filesystem::temp_directory_path(), io_);
    WriteBatch batch;
    auto flush = [&] {
      store_->commit(batch);
      batch = WriteBatch();
      io_.restart();
      io_.poll();  // the change feed drains its own writes' notices
    };
    for (int n = 0; n < kBillsPerStore; ++n) {
      for (int s = 0; s < stores_; ++s) {
        const std::string storeID = stores_ == 1 ? kReadStore : storeName(s);
        batch.add(collection_, bill(storeID, n));
        if (static_cast<int>(batch.writes().size()) == kBillsPerBatch) flush();
      }
    }
    flush();
    // As the database's own statistics collector would, once the writes settle.
    if (url_.starts_with("postgres")) PostgresConnection(url_).execute("ANALYZE documents");
  }

  std::string url_, collection_;
  int stores_;
  boost::asio::io_context io_;
  std::unique_ptr<DocumentStore> store_;
};

void readOpenBills(benchmark::State& state, BillDatabase& database) {
  DocumentStore& store = database.store();
  const Query openBills =
      Query(database.collection()).where("storeID", "==", kReadStore).where("active", "==", true);
  for (auto _ : state) {
    auto bills = store.query(openBills);
    if (bills.size() != kBillsPerStore / kOpenEvery) state.SkipWithError("wrong number of open bills");
    benchmark::DoNotOptimize(bills);
  }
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
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const TemporaryFolder folder;
  const std::string run = std::to_string(std::random_device()());

  std::vector<std::pair<std::string, std::unique_ptr<BillDatabase>>> databases;
  const auto sqlite = [&](const char* file) { return "sqlite:" + (folder.path / file).string(); };
  databases.emplace_back("sqlite/200_stores",
                         std::make_unique<BillDatabase>(sqlite("crowded.db"), "bills", kStores));
  databases.emplace_back("sqlite/store_alone",
                         std::make_unique<BillDatabase>(sqlite("alone.db"), "bills", 1));
  if (const char* pg = std::getenv("VENDRIKA_BENCH_PG_URL"); pg && *pg) {
    databases.emplace_back("postgresql/200_stores",
                           std::make_unique<BillDatabase>(pg, "benchCrowded" + run, kStores));
    databases.emplace_back("postgresql/store_alone",
                           std::make_unique<BillDatabase>(pg, "benchAlone" + run, 1));
  }
  for (auto& [name, database] : databases) {
    benchmark::RegisterBenchmark(("open_bills_of_one_store/" + name).c_str(), [&database = *database](
                                                                                  benchmark::State& state) {
      readOpenBills(state, database);
    })->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
