// The derived figures of every item of a large catalogue while many bills are open. Run on a Release build:
//   build-rules-rel/bench/item_details_bench
#include "ui/catalogue/item_details.h"
#include "ui/catalogue/stock.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace vendrika {
namespace {

constexpr int kItems = 10'000;
constexpr int kOpenBills = 500;
constexpr int kLinesPerBill = 10;

std::string idOf(int i) { return "item" + std::to_string(i); }

Json catalogue() {
  Json items = Json::array();
  for (int i = 0; i < kItems; ++i) {
    Json stocks = Json::array();
    for (int s = 0; s < 6; ++s)
      stocks.push_back({{"stockID", "st" + std::to_string(i * 10 + s)}, {"quantity", 24}, {"buyingPrice", 80},
                        {"time", 1700000000000 + s * 3600000}});
    Json sales = Json::array();
    for (int s = 0; s < 8; ++s)
      sales.push_back({{"saleID", "bill" + std::to_string(s)}, {"quantity", 3}, {"time", 1700000001000 + s * 1800000}});
    items.push_back({{"storeID", "store-1"}, {"name", "Item " + std::to_string(i)}, {"brand", "Brand"},
                     {"barcode", "6161101" + std::to_string(i)}, {"description", "A thing sold in the shop"},
                     {"photos", Json::array()}, {"folder", "/Drinks/Soda"}, {"trackStock", i % 5 != 0},
                     {"type", i % 5 != 0 ? "track stock" : "service"}, {"active", true}, {"public", true},
                     {"priceVary", false}, {"markedPrice", 120}, {"buyingPrice", 80}, {"sales", sales},
                     {"stocks", stocks}, {"stockAlertOn", true}, {"stockAlertLimit", "5"}, {"stockIDs", Json::array()},
                     {"log", Json::array()}, {"creator", {{"by", "amina@duka.ke"}, {"time", 1700000000000}}},
                     {"id", idOf(i)}});
  }
  return items;
}

Json openBills() {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> pick(0, kItems - 1);
  Json bills = Json::array();
  for (int b = 0; b < kOpenBills; ++b) {
    Json cart = Json::array();
    for (int l = 0; l < kLinesPerBill; ++l)
      cart.push_back({{"id", idOf(pick(random))}, {"name", "Item"}, {"orderQuantity", 2}, {"sellingPrice", 120}});
    bills.push_back({{"cart", cart}, {"active", true}, {"storeID", "store-1"}});
  }
  return bills;
}

// One delivery of the live list: documents freshly read from their stored text, the open lines
// gathered once, then each item.
template <void (*derive)(Json&, const Reservations&)>
void BM_Delivery(benchmark::State& state) {
  std::vector<std::string> stored;
  for (const Json& item : catalogue()) stored.push_back(item.dump());
  const Json bills = openBills();
  const Json pending = {{{"id", idOf(3)}, {"orderQuantity", 1}}};
  std::vector<Json> items(stored.size());
  for (auto _ : state) {
    state.PauseTiming();  // reading the documents, and freeing the previous delivery, is not timed
    for (std::size_t i = 0; i < stored.size(); ++i) items[i] = Json::parse(stored[i]);
    state.ResumeTiming();
    const Reservations reserved(bills, pending);
    for (Json& item : items) derive(item, reserved);
    benchmark::DoNotOptimize(items.data());
  }
}
// What the live list computes on every delivery.
BENCHMARK(BM_Delivery<addItemFigures>)->Name("addItemFigures/10000 items, 500 open bills")->Unit(benchmark::kMillisecond);
// With every item's history as well, as the item view computes it for its one item.
BENCHMARK(BM_Delivery<addItemDetails>)->Name("addItemDetails/10000 items, 500 open bills")->Unit(benchmark::kMillisecond);

// For comparison: only reading every item's quantities, the floor of any pass over the list.
void BM_ReadQuantities(benchmark::State& state) {
  const Json items = catalogue();
  for (auto _ : state) {
    double total = 0;
    for (const Json& item : items) total += calcStocks(item);
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ReadQuantities)->Name("calcStocks of every item")->Unit(benchmark::kMillisecond);

// For comparison: each item walking every open line for its own reserved quantity.
void BM_ReservedQuantityWalkPerItem(benchmark::State& state) {
  const Json items = catalogue();
  const Json bills = openBills();
  for (auto _ : state) {
    double total = 0;
    for (const Json& item : items) {
      const std::string id = text(item, "id");
      for (const Json& bill : bills)
        for (const Json& line : bill["cart"])
          if (text(line, "id") == id) total += num(line, "orderQuantity");
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ReservedQuantityWalkPerItem)->Name("reserved quantities walked per item")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vendrika

BENCHMARK_MAIN();
