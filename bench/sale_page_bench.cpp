// The sale page of a busy restaurant: 10,000 items and 300 open bills of 10 lines, all the
// signed-in member's. The event-thread time of the page's first render (the 300 bill cards), and
// what reaches a till when another device confirms a line onto one bill: the time from the write
// to the page settled, and the bytes sent, which should be that one card.
// Run on a Release build: build-rel/bench/sale_page_bench
#include "bench/large_store.h"
#include "ui/shell/app_root.h"

#include <benchmark/benchmark.h>

namespace vendrika {
namespace {

constexpr int kOpenBills = 300;

struct SaleTill {
  testing::AppFixture f;
  bench::LargeStore seeded;
  runtime::TestSession* till = nullptr;

  SaleTill() {
    seeded = bench::seedLargeStore(f, 10000, 0);
    for (int b = 0; b < kOpenBills; ++b) {
      Json cart = Json::array();
      for (int l = 0; l < 10; ++l)
        cart.push_back(Json{{"id", seeded.itemIds[static_cast<std::size_t>(b * 10 + l)]}, {"name", "item " + std::to_string(b * 10 + l)},
                            {"orderQuantity", 1}, {"sellingPrice", 100}});
      seeded.billIds.push_back(f.store().add(
          "bills", Json{{"storeID", "s1"}, {"active", true}, {"cart", cart}, {"tableOwner", "owner@duka.ke"},
                        {"invoiceNumber", "INV-" + std::to_string(b)}, {"created", {{"time", 1765000000000 + b}}}}));
    }
    f.settle();
    till = &f.openSession();
    till->start("/sale", [&](runtime::Session& s) { return shell::makeAppRoot(s, f.services); }, 1280);
    f.settle();
    if (till->html().find("SERIAL:</b> INV-299") == std::string::npos) throw std::runtime_error("the bills are not shown");
  }
};

SaleTill& saleTill() {
  static SaleTill till;
  return till;
}

void BM_FirstRender(benchmark::State& state) {
  SaleTill& t = saleTill();
  std::size_t bytes = 0;
  for (auto _ : state) bytes = t.till->session().renderHtml().size();
  state.counters["page_KB"] = static_cast<double>(bytes) / 1e3;
}
BENCHMARK(BM_FirstRender)->Name("sale page render, 300 open bills")->Unit(benchmark::kMillisecond);

void BM_ConfirmElsewhere(benchmark::State& state) {
  SaleTill& t = saleTill();
  t.till->takeSent();
  int n = 0;
  std::size_t sent = 0;
  for (auto _ : state) {
    const std::string& bill = t.seeded.billIds[static_cast<std::size_t>(n * 31) % t.seeded.billIds.size()];
    t.f.store().update("bills", bill,
                       {cloud::FieldChange::arrayUnion(
                           "cart", Json::array({{{"id", t.seeded.itemIds[0]}, {"name", "item 0"}, {"orderQuantity", 1},
                                                 {"sellingPrice", 100}, {"n", n}}}))});
    t.f.settle();
    for (const auto& message : t.till->takeSent()) sent += message.dump().size();
    ++n;
  }
  state.counters["sent_bytes_per_confirm"] = static_cast<double>(sent) / static_cast<double>(std::max(n, 1));
}
BENCHMARK(BM_ConfirmElsewhere)->Name("a confirm on another device, till settled")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vendrika

BENCHMARK_MAIN();
