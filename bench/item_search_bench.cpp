// One keystroke of the catalogue search on 10,000 items: a word that few items have, two words,
// and a word that every item has (every item a result, all sorted). Items carry a stock and sale
// history as a working shop's do. Also what the texts kept per item cost to make: the first
// search of a store, and a search after one item changed. Run on a Release build:
//   build-rel/bench/item_search_bench
#include "ui/catalogue/item_search.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace vendrika {
namespace {

constexpr int kItems = 10'000;

Json itemFields(int i, const std::string& name) {
  Json stocks = Json::array();
  for (int s = 0; s < 6; ++s)
    stocks.push_back({{"stockID", "st" + std::to_string(i * 10 + s)}, {"quantity", 24}, {"buyingPrice", 80},
                      {"time", 1700000000000 + s * 3600000}});
  Json sales = Json::array();
  for (int s = 0; s < 8; ++s)
    sales.push_back({{"saleID", "bill" + std::to_string(i % 97) + "x" + std::to_string(s)}, {"quantity", 3},
                     {"time", 1700000001000 + s * 1800000}});
  return {{"storeID", "store-1"}, {"name", name}, {"brand", "Brand " + std::to_string(i % 40)},
          {"barcode", "6161101" + std::to_string(100000 + i)}, {"description", "A thing sold in the shop"},
          {"photos", Json::array()}, {"folder", "/Drinks/Soda"}, {"trackStock", true}, {"type", "track stock"},
          {"active", true}, {"public", true}, {"priceVary", false}, {"markedPrice", 100 + i % 400},
          {"buyingPrice", 80}, {"sales", sales}, {"stocks", stocks}, {"stockAlertOn", true}, {"stockAlertLimit", "5"},
          {"stockIDs", Json::array()}, {"log", Json::array()},
          {"creator", {{"by", "amina@duka.ke"}, {"time", 1700000000000}}}};
}

cloud::DocumentChange added(int i) {
  return {cloud::DocumentChange::Kind::Added,
          cloud::Document{"item" + std::to_string(i),
                          std::make_shared<const Json>(itemFields(i, "Item " + std::to_string(i))), true}};
}

struct Shop {
  LiveItems live;
  std::shared_ptr<const ItemOrder> order;
  Shop() {
    std::vector<cloud::DocumentChange> all;
    for (int i = 0; i < kItems; ++i) all.push_back(added(i));
    live.apply(all);
    order = live.order({{"totalSold", true}});
  }
};

void BM_Keystroke(benchmark::State& state, const char* term) {
  Shop shop;
  ItemSearch search(shop.live);
  search.search(term, shop.order->records());  // the texts are made once per item version
  std::size_t found = 0;
  for (auto _ : state) {
    auto hits = search.search(term, shop.order->records());
    found = hits.size();
    benchmark::DoNotOptimize(hits.data());
  }
  state.counters["results"] = static_cast<double>(found);
}
BENCHMARK_CAPTURE(BM_Keystroke, rare, "item 42")->Name("keystroke/10000 items, \"item 42\"")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Keystroke, few, "brand 7")->Name("keystroke/10000 items, \"brand 7\"")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Keystroke, none, "zqx")->Name("keystroke/10000 items, \"zqx\" (no result)")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Keystroke, every, "i")->Name("keystroke/10000 items, \"i\" (every item)")->Unit(benchmark::kMillisecond);

// The first search of a store: every item's texts made.
void BM_FirstSearch(benchmark::State& state) {
  Shop shop;
  for (auto _ : state) {
    ItemSearch search(shop.live);
    benchmark::DoNotOptimize(search.search("item 42", shop.order->records()).data());
  }
}
BENCHMARK(BM_FirstSearch)->Name("first search/10000 items")->Unit(benchmark::kMillisecond);

// A search after one item changed: its texts alone are made again.
void BM_SearchAfterAChange(benchmark::State& state) {
  Shop shop;
  ItemSearch search(shop.live);
  search.search("item 42", shop.order->records());
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const int i = n++ % kItems;
    shop.live.apply({{cloud::DocumentChange::Kind::Modified,
                      cloud::Document{"item" + std::to_string(i),
                                      std::make_shared<const Json>(itemFields(i, "Item " + std::to_string(i) + "b")),
                                      true}}});
    state.ResumeTiming();
    benchmark::DoNotOptimize(search.search("item 42", shop.order->records()).data());
  }
}
BENCHMARK(BM_SearchAfterAChange)->Name("keystroke after one item changed/10000 items")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vendrika

BENCHMARK_MAIN();
