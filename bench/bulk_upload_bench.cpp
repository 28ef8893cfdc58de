// The bulk upload of a 2,000-row file. End to end: a signed-in page on the items route, its live
// item list listening, the file handed to the view until its summary alert (reading on the worker
// pool, batches of kUploadBatchRows on the event thread). Apart: reading and checking the rows,
// which runs on a worker, and one batch written on an SQLite file store with an item listener,
// which is the event thread's longest turn of an upload. Run on a Release build:
//   build-rel/bench/bulk_upload_bench
#include "tests/ui/app_root_page.h"
#include "ui/catalogue/bulk_upload.h"
#include "ui/catalogue/pages/bulk_upload_component.h"
#include "ui/cloud/store_factory.h"

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>

#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include <unistd.h>

namespace vendrika {
namespace {

constexpr int kRows = 2'000;

// A file as a spreadsheet program saves it: CRLF rows, a quoted description holding a comma in
// every third row, a divisible item in every tenth.
std::string itemsFile() {
  std::string file =
      "name,brand,barcode,description,markedPrice,maximumDiscount,trackStock,startingStock,buyingPrice,split,splitInto,"
      "splitIntoType,childMarkedPrice,childMaximumDiscount\r\n";
  for (int i = 0; i < kRows; ++i) {
    const std::string n = std::to_string(i);
    file += "Item " + n + ",Brand " + std::to_string(i % 40) + ",6161101" + n + ",";
    file += i % 3 == 0 ? "\"Sweet, cold and fresh\"" : "A thing sold in the shop";
    file += "," + std::to_string(50 + i % 200) + ",10,TRUE," + std::to_string(12 + i % 30) + ",40,";
    file += i % 10 == 0 ? "TRUE,24,tots,5,1" : "FALSE,,,,";
    file += "\r\n";
  }
  return file;
}

ActingContext benchContext() {
  return {"s1", false, {{"id", 0}, {"details", {{"email", "owner@duka.ke"}}}}, nullptr, [] { return std::int64_t{1700000000000}; }};
}

void BM_UploadThroughTheView(benchmark::State& state) {
  const std::string file = itemsFile();
  for (auto _ : state) {
    state.PauseTiming();
    auto app = std::make_unique<testing::AppFixture>();
    auto& root = testing::startAppRoot(*app, "/items");
    testing::signInToStore(*app, root);
    auto upload = std::make_unique<BulkUploadComponent>(app->session.session(), root.store(), "/Drinks");
    state.ResumeTiming();

    upload->uploadFile(file);
    while (upload->uploading()) app->settle();

    state.PauseTiming();
    if (app->session.overlays().alerts().empty() || root.store().allItems().size() != kRows)
      state.SkipWithError("the upload did not create every item");
    upload.reset();
    app.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_UploadThroughTheView)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadAndCheckRows(benchmark::State& state) {
  const std::string file = itemsFile();
  const UploadSettings settings{"/Drinks", false};
  const ActingContext context = benchContext();
  for (auto _ : state) benchmark::DoNotOptimize(parseCSV(file, settings, context));
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ReadAndCheckRows)->Unit(benchmark::kMillisecond);

void BM_WriteOneBatch(benchmark::State& state) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vendrika-bulk-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const ActingContext context = benchContext();
  const UploadPlan plan = parseCSV(itemsFile(), {"/Drinks", false}, context);
  {
    boost::asio::io_context io;
    auto store = cloud::openDocumentStore("sqlite:" + (dir / "bulk.db").string(), dir, io);
    std::size_t delivered = 0;
    auto listener = store->listenChanges(cloud::Query("items").where("storeID", "==", "s1").where("active", "==", true),
                                         [&](const cloud::QuerySnapshot& snapshot) { delivered = snapshot.documents.size(); });
    io.poll();
    std::size_t next = 0;
    for (auto _ : state) {
      if (next + kUploadBatchRows > plan.items.size()) next = 0;  // the same rows again, as new items
      UploadOutcome outcome;
      saveBatch(*store, context, std::span(plan.items).subspan(next, kUploadBatchRows), outcome);
      io.restart();
      io.poll();
      next += kUploadBatchRows;
    }
    state.counters["items in store"] = static_cast<double>(delivered);
  }
  std::filesystem::remove_all(dir);
  state.SetItemsProcessed(state.iterations() * kUploadBatchRows);
}
BENCHMARK(BM_WriteOneBatch)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vendrika

BENCHMARK_MAIN();
