// Reading a bulk upload file of 2,000 items: the rows, then the records by column name. Run on a
// Release build:
//   build-rel/bench/csv_bench
#include <benchmark/benchmark.h>

#include <string>

#include "ui/common/csv_reader.h"

namespace vendrika::util {
namespace {

constexpr int kItems = 2'000;

// A file as a spreadsheet program saves it: CRLF rows, a byte-order mark, quoted cells where a
// description holds commas, quotes or line breaks.
std::string itemsFile() {
  std::string file =
      "\xEF\xBB\xBFname,brand,barcode,description,markedPrice,maximumDiscount,trackStock,startingStock,"
      "buyingPrice,"
      "split,splitInto,splitIntoType\r\n";
  for (int i = 0; i < kItems; ++i) {
    const std::string n = std::to_string(i);
    file += "Item " + n + ",Brand " + std::to_string(i % 40) + ",6161101" + n + ",";
    if (i % 3 == 0) {
      file += "\"Sweet, cold and \"\"fresh\"\"\r\nsecond line of item " + n + "\"";
    } else {
      file += "A thing sold in the shop";
    }
    file += "," + std::to_string(50 + i % 200) + ",10,TRUE," + std::to_string(12 + i % 30) + ",40,";
    file += i % 10 == 0 ? "TRUE,24,tots" : "FALSE,,";
    file += "\r\n";
  }
  return file;
}

void BM_ReadCsv(benchmark::State& state) {
  const std::string file = itemsFile();
  for (auto _ : state) benchmark::DoNotOptimize(readCsv(file));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_ReadCsv)->Unit(benchmark::kMicrosecond);

void BM_ReadCsvRecords(benchmark::State& state) {
  const std::string file = itemsFile();
  for (auto _ : state) benchmark::DoNotOptimize(csvRecords(readCsv(file)));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_ReadCsvRecords)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vendrika::util

BENCHMARK_MAIN();
