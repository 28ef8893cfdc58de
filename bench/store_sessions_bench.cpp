// 10, 50 and 200 sessions operating one store of 10,000 items and 500 open bills of 10 lines, as
// a busy restaurant's tills and phones do, each on the sale page showing every bill's card: the
// event-thread time from one write to every session settled (live lists updated and pages
// rendered), and the heap the sessions hold.
// Run on a Release build: build-rel/bench/store_sessions_bench
#include "bench/large_store.h"
#include "ui/shell/app_root.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>

namespace vendrika {
namespace {

std::size_t heapInUse() { return mallinfo2().uordblks; }

struct BusyStore {
  testing::AppFixture f;
  bench::LargeStore seeded;
  std::size_t sessionsHeap = 0;

  explicit BusyStore(int sessions) {
    seeded = bench::seedLargeStore(f);
    f.settle();
    malloc_trim(0);
    const std::size_t before = heapInUse();
    std::vector<runtime::TestSession*> opened;
    for (int i = 0; i < sessions; ++i) {
      opened.push_back(&f.openSession());
      opened.back()->start("/sale", [&](runtime::Session& s) { return shell::makeAppRoot(s, f.services); });
    }
    f.settle();
    const std::string page = opened.front()->html();
    // What the test sessions recorded of the pages sent is not the server's to hold.
    for (auto* session : opened) session->takeSent();
    malloc_trim(0);
    sessionsHeap = heapInUse() - before;
    if (page.find("SERIAL:</b> INV-499") == std::string::npos) throw std::runtime_error("the bill cards are not shown: " + page.substr(0, 3000));
  }
};

// One store at a time: each holds its own sessions.
BusyStore& busyStore(int sessions) {
  static std::unique_ptr<BusyStore> store;
  static int held = 0;
  if (held != sessions) {
    store.reset();
    store = std::make_unique<BusyStore>(sessions);
    held = sessions;
  }
  return *store;
}

void reportHeap(benchmark::State& state) {
  state.counters["sessions_heap_MB"] = static_cast<double>(busyStore(static_cast<int>(state.range(0))).sessionsHeap) / 1e6;
}

// A sale entry appended to one item, as settling a bill writes it.
void BM_ItemWriteSettledInEverySession(benchmark::State& state) {
  BusyStore& b = busyStore(static_cast<int>(state.range(0)));
  int n = 0;
  for (auto _ : state) {
    const std::string& id = b.seeded.itemIds[static_cast<std::size_t>(n * 7919) % b.seeded.itemIds.size()];
    b.f.store().update("items", id,
                       {cloud::FieldChange::arrayUnion(
                           "sales", Json::array({{{"quantity", 1}, {"time", 2000000 + n}, {"saleID", "b" + std::to_string(n)}}}))});
    b.f.settle();
    ++n;
  }
  reportHeap(state);
}
BENCHMARK(BM_ItemWriteSettledInEverySession)->Name("one item write, sessions settled")->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

// A line added to one open bill, as confirming an order writes it.
void BM_OpenBillChangeSettledInEverySession(benchmark::State& state) {
  BusyStore& b = busyStore(static_cast<int>(state.range(0)));
  int n = 0;
  for (auto _ : state) {
    const std::string& bill = b.seeded.billIds[static_cast<std::size_t>(n * 31) % b.seeded.billIds.size()];
    const std::string& item = b.seeded.itemIds[static_cast<std::size_t>(n * 7919 + 1) % b.seeded.itemIds.size()];
    b.f.store().update("bills", bill,
                       {cloud::FieldChange::arrayUnion(
                           "cart", Json::array({{{"id", item}, {"orderQuantity", 1}, {"sellingPrice", 100}, {"n", n}}}))});
    b.f.settle();
    ++n;
  }
  reportHeap(state);
}
BENCHMARK(BM_OpenBillChangeSettledInEverySession)->Name("one open-bill change, sessions settled")->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

// An M-Pesa payment arriving: the wired payment the confirmation endpoint creates (the
// endpoint's own work is measured by c2b_confirm_bench), shown on every session's sale page.
void BM_WiredPaymentSettledInEverySession(benchmark::State& state) {
  BusyStore& b = busyStore(static_cast<int>(state.range(0)));
  int n = 0;
  for (auto _ : state) {
    const std::string id = "QK" + std::to_string(1000000 + n++);
    b.f.store().create("stkToolDirectPays", id,
                       Json{{"storeID", "s1"}, {"used", false}, {"TransID", id}, {"TransTime", "20261215101500"},
                            {"TransAmount", "300.00"}, {"BusinessShortCode", "5566771"},
                            {"TransactionType", "Buy Goods"}, {"MSISDN", "254722000111"}, {"FirstName", "Otieno"}});
    b.f.settle();
  }
  reportHeap(state);
}
BENCHMARK(BM_WiredPaymentSettledInEverySession)->Name("one M-Pesa payment arriving, sessions settled")->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vendrika

BENCHMARK_MAIN();
