// Confirming an order of 10 lines, each drawing linked stock three levels deep, in a store of
// 10,000 items and 500 open bills with a sale page open on it (its live lists follow every
// write). Run on a Release build:
//   BUILD_DIR=build-rel BUILD_TYPE=Release scripts/build.sh confirm_order_bench
//   build-rel/bench/confirm_order_bench
// "onto an open bill" confirms to a stored bill (read, required unchanged, written with the
// draws); "first save" adds a new bill. "and delivered" adds the work of bringing the change to
// the open page's live lists.
#include "bench/large_store.h"
#include "ui/sales/bill.h"
#include "ui/sales/bill_operations.h"
#include "ui/shell/app_root.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <memory>

namespace vendrika {
namespace {

constexpr int kLines = 10;

struct ConfirmFixture {
  testing::AppFixture f;
  bench::LargeStore seeded = bench::seedLargeStore(f);
  ActingContext context{"s1", false,
                        Json{{"id", 0}, {"owner", true}, {"details", {{"email", "owner@duka.ke"}, {"displayName", "Owner"}}},
                             {"roles", {{"sale", true}, {"supervisor", true}}}},
                        nullptr, [] { return std::int64_t{1700000000000}; }};
  Json items = Json::array();
  std::unique_ptr<Catalogue> catalogue;

  ConfirmFixture() {
    // Ordered item i uses 1 of item 100+i and 0.5 of item 200+i; item 100+i uses 2 of item 300+i.
    auto linkTo = [&](int from, std::vector<std::pair<int, double>> links) {
      Json list = Json::array();
      for (auto [to, quantity] : links)
        list.push_back({{"itemID", seeded.itemIds[to]}, {"quantity", quantity}, {"name", "item"}});
      f.store().update("items", seeded.itemIds[from], {cloud::FieldChange::set("linkedItems", list)});
    };
    for (int i = 0; i < kLines; ++i) {
      linkTo(i, {{100 + i, 1}, {200 + i, 0.5}});
      linkTo(100 + i, {{300 + i, 2}});
    }
    f.session.start("/sale", [&](runtime::Session& s) { return shell::makeAppRoot(s, f.services); });
    f.settle();
    for (const auto& doc : f.store().query(cloud::Query("items").where("storeID", "==", "s1"))) {
      Json item = doc.data();
      item["id"] = doc.id;
      items.push_back(std::move(item));
    }
    catalogue = std::make_unique<Catalogue>(items, Reservations());
  }

  Json pendingOrder() const {
    Json pending = Json::array();
    for (int i = 0; i < kLines; ++i) {
      Json line = items[static_cast<std::size_t>(i)];
      line["orderQuantity"] = 1;
      line["sellingPrice"] = 100;
      line["comment"] = "";
      pending.push_back(std::move(line));
    }
    return pending;
  }
  Json openBill() {
    Json bill = newBill(context);
    bill["cart"] = pendingOrder();
    bill["id"] = f.store().add("bills", bill);
    return bill;
  }
};

ConfirmFixture& fixture() {
  static ConfirmFixture fixture;
  return fixture;
}

void confirmBench(benchmark::State& state, bool firstSave, bool delivered) {
  ConfirmFixture& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    Json bill = firstSave ? newBill(f.context) : f.openBill();
    Json pending = f.pendingOrder();
    f.f.settle();
    state.ResumeTiming();
    const ConfirmResult result = confirmOrder(f.f.store(), f.context, bill, pending, *f.catalogue);
    if (delivered) f.f.settle();
    benchmark::DoNotOptimize(result);
  }
}

void BM_ConfirmOntoOpenBill(benchmark::State& state) { confirmBench(state, false, false); }
void BM_ConfirmFirstSave(benchmark::State& state) { confirmBench(state, true, false); }
void BM_ConfirmOntoOpenBillAndDelivered(benchmark::State& state) { confirmBench(state, false, true); }

BENCHMARK(BM_ConfirmOntoOpenBill)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_ConfirmFirstSave)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_ConfirmOntoOpenBillAndDelivered)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
}  // namespace vendrika

BENCHMARK_MAIN();
