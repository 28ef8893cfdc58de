// Settling a bill of 20 lines in a store of 10,000 items and 500 open bills, with the sale page
// open on two devices: the cash payment recorded, the bill closed and a sale entry appended to
// each of its 20 items, in one write. Run on a Release build:
//   BUILD_DIR=build-rel BUILD_TYPE=Release scripts/build.sh settle_bill_bench
//   build-rel/bench/settle_bill_bench
// "and delivered" adds bringing the change to both pages' live lists and rendering them.
#include "bench/large_store.h"
#include "ui/sales/bill.h"
#include "ui/sales/settlement.h"
#include "ui/shell/app_root.h"

#include <benchmark/benchmark.h>

namespace vendrika {
namespace {

constexpr int kLines = 20;

struct SettleFixture {
  testing::AppFixture f;
  bench::LargeStore seeded = bench::seedLargeStore(f);
  ActingContext context{"s1", false,
                        Json{{"id", 0}, {"owner", true}, {"details", {{"email", "owner@duka.ke"}, {"displayName", "Owner"}}},
                             {"roles", {{"sale", true}, {"receivePayments", true}}}},
                        nullptr, [] { return std::int64_t{1700000000000}; }};
  runtime::TestSession& other = f.openSession("till-2");
  int next = 0;

  SettleFixture() {
    // The second device is signed in to the same account.
    f.cloud().devices->setSealed("till-2", cloud::kRefreshTokenKey,
                                 *f.cloud().devices->getSealed("test-device", cloud::kRefreshTokenKey));
    f.session.start("/sale", [&](runtime::Session& s) { return shell::makeAppRoot(s, f.services); });
    other.start("/sale", [&](runtime::Session& s) { return shell::makeAppRoot(s, f.services); });
    f.settle();
  }

  std::string openBill() {
    Json bill = newBill(context);
    for (int i = 0; i < kLines; ++i)
      bill["cart"].push_back(Json{{"id", seeded.itemIds[static_cast<std::size_t>((next * kLines + i) % 10000)]},
                                  {"name", "item"}, {"type", "track stock"}, {"orderQuantity", 1}, {"sellingPrice", 100}});
    ++next;
    return f.store().add("bills", bill);
  }
};

SettleFixture& fixture() {
  static SettleFixture fixture;
  return fixture;
}

void settleBench(benchmark::State& state, bool delivered) {
  SettleFixture& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    const std::string billId = f.openBill();
    f.f.settle();
    state.ResumeTiming();
    const SaveOutcome outcome = savePayments(f.f.store(), f.context, billId, {"", "", "2000"}, std::nullopt);
    if (!outcome.settled) state.SkipWithError("the bill did not settle");
    if (delivered) f.f.settle();
  }
}

void BM_SettleTwentyLineBill(benchmark::State& state) { settleBench(state, false); }
void BM_SettleTwentyLineBillAndDelivered(benchmark::State& state) { settleBench(state, true); }

BENCHMARK(BM_SettleTwentyLineBill)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_SettleTwentyLineBillAndDelivered)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
}  // namespace vendrika

BENCHMARK_MAIN();
