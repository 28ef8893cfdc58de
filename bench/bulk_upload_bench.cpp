// The bulk upload of a file at the row limit (kMaxUploadRows). End to end: a signed-in page on
// the items route, its live item list listening, the file handed to the view until its summary
// alert (reading on the worker pool, batches of kUploadBatchRows on the event thread), into a
// new store and into a store of 10,000 items and 500 open bills, where "ms per batch" is the
// event thread's turn for one batch with the page following it. Apart: reading and checking the
// rows, which runs on a worker, and one batch written on an SQLite file store with an item
// listener. Run on a Release build:
//   build-rel/bench/bulk_upload_bench
#include "bench/large_store.h"
#include "tests/ui/app_root_page.h"
#include "ui/catalogue/bulk_upload.h"
#include "ui/catalogue/pages/bulk_upload_component.h"
#include "ui/cloud/store_factory.h"
#include "ui/shell/app_root.h"

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include <unistd.h>

namespace vendrika {
namespace {

constexpr int kRows = static_cast<int>(kMaxUploadRows);

// A file as a spreadsheet program saves it: CRLF rows, a quoted description holding a comma in
// every third row, a divisible item in every tenth; with `descriptionBytes`, every description
// is that long.
std::string itemsFile(int rows = kRows, std::size_t descriptionBytes = 0) {
  std::string file =
      "name,brand,barcode,description,markedPrice,maximumDiscount,trackStock,startingStock,buyingPrice,split,splitInto,"
      "splitIntoType,childMarkedPrice,childMaximumDiscount\r\n";
  for (int i = 0; i < rows; ++i) {
    const std::string n = std::to_string(i);
    file += "Item " + n + ",Brand " + std::to_string(i % 40) + ",6161101" + n + ",";
    if (descriptionBytes > 0) file += std::string(descriptionBytes, 'd');
    else file += i % 3 == 0 ? "\"Sweet, cold and fresh\"" : "A thing sold in the shop";
    file += "," + std::to_string(50 + i % 200) + ",10,TRUE," + std::to_string(12 + i % 30) + ",40,";
    file += i % 10 == 0 ? "TRUE,24,tots,5,1" : "FALSE,,,,";
    file += "\r\n";
  }
  return file;
}

ActingContext benchContext() {
  return {"s1", false, {{"id", 0}, {"owner", true}, {"details", {{"email", "owner@duka.ke"}}}}, nullptr,
          [] { return std::int64_t{1700000000000}; }};
}

// The batches the view writes the file in.
double batchesOf(const std::string& file) {
  const UploadPlan plan = parseCSV(file, {"/Drinks", false}, benchContext());
  double batches = 0;
  for (std::span<const UploadItem> rest(plan.items); !rest.empty(); rest = rest.subspan(nextBatchSize(rest))) ++batches;
  return batches;
}

using Milliseconds = std::chrono::duration<double, std::milli>;

struct BatchTimes {
  Milliseconds all{0};
  Milliseconds longest{0};  // the longest turn: a batch with its render, or the delivery of its items
};

// The upload of the file through the view, until its summary: the time of its batches, and of
// the longest turn of the event thread, as a turn of other work queued behind each batch sees
// it. That turn also delivers the batch's changes to the live lists, as the server's event loop
// does before the next batch.
BatchTimes uploadThroughTheView(testing::AppFixture& app, shell::AppRoot& root, const std::string& file) {
  BulkUploadComponent upload(app.session.session(), root.store(), "/Drinks");
  upload.uploadFile(file);
  app.cloud().workers->waitIdle();  // the rows are read and checked on a worker
  app.io.restart();
  app.io.poll();  // the rows reach the view, which queues its first batch
  BatchTimes times;
  const auto start = std::chrono::steady_clock::now();
  auto last = start;
  runtime::Timer turn;
  std::function<void()> otherWork = [&] {
    const auto batchDone = std::chrono::steady_clock::now();
    app.io.restart();
    app.io.poll();
    const auto delivered = std::chrono::steady_clock::now();
    times.longest = std::max({times.longest, Milliseconds(batchDone - last), Milliseconds(delivered - batchDone)});
    last = delivered;
    if (upload.uploading()) turn = app.session.session().setTimeout(0, otherWork);
  };
  turn = app.session.session().setTimeout(0, otherWork);
  while (upload.uploading()) app.settle();
  app.session.takeSent();  // the page follows the new items
  times.all = std::chrono::steady_clock::now() - start;
  return times;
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

void BM_UploadIntoALargeStore(benchmark::State& state) {
  const std::string file = itemsFile();
  testing::AppFixture app;
  bench::seedLargeStore(app);
  shell::AppRoot* root = nullptr;
  app.session.start("/items", [&](runtime::Session& s) {
    auto made = shell::makeAppRoot(s, app.services);
    root = static_cast<shell::AppRoot*>(made.get());
    return made;
  });
  app.settle();
  BatchTimes times;
  for (auto _ : state) {
    const BatchTimes upload = uploadThroughTheView(app, *root, file);
    times.all += upload.all;
    times.longest = std::max(times.longest, upload.longest);
  }
  state.counters["ms per batch"] = times.all.count() / (static_cast<double>(state.iterations()) * batchesOf(file));
  state.counters["longest turn ms"] = times.longest.count();
  state.counters["items in store"] = static_cast<double>(root->store().allItems().size());
}
BENCHMARK(BM_UploadIntoALargeStore)->Unit(benchmark::kMillisecond)->Iterations(2);

// Long rows, as many as the largest upload (10 MiB) holds: a file at the row limit with 2,000
// bytes of description in each row, and nine rows of a million bytes.
void BM_UploadOfLongRows(benchmark::State& state) {
  const std::string file = itemsFile(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  BatchTimes times;
  for (auto _ : state) {
    state.PauseTiming();
    auto app = std::make_unique<testing::AppFixture>();
    auto& root = testing::startAppRoot(*app, "/items");
    testing::signInToStore(*app, root);
    state.ResumeTiming();
    const BatchTimes upload = uploadThroughTheView(*app, root, file);
    times.all += upload.all;
    times.longest = std::max(times.longest, upload.longest);
    state.PauseTiming();
    app.reset();
    state.ResumeTiming();
  }
  state.counters["file MiB"] = static_cast<double>(file.size()) / (1 << 20);
  state.counters["ms per batch"] = times.all.count() / (static_cast<double>(state.iterations()) * batchesOf(file));
  state.counters["longest turn ms"] = times.longest.count();
}
BENCHMARK(BM_UploadOfLongRows)
    ->Args({kRows, 2'000})
    ->Args({9, 1'000'000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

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
    // The uploader, as the store holds its members: the owner.
    store->set("storesAdmins", "s1", {{"adminsDetails", {context.admin}}});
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
