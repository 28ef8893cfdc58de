// The dashboard of a busy month while the store keeps selling: 8,000 settled bills of 5 lines,
// 10,000 items and 600 expenses. Measures the wall time from choosing "This Month" to the
// figures on the page (reads and figures on the worker pool), and, meanwhile, the time another
// session's taps take on the event thread (p50/p99 over the taps made while the report runs).
// Run on a Release build: build-rel/bench/dashboard_bench
#include "bench/large_store.h"
#include "ui/context/report_window.h"
#include "ui/shell/app_root.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace vendrika {
namespace {

using Clock = std::chrono::steady_clock;

struct BusyMonth {
  testing::AppFixture f;
  bench::LargeStore seeded;
  runtime::TestSession* dashboard = nullptr;
  runtime::TestSession* till = nullptr;

  BusyMonth() {
    seeded = bench::seedLargeStore(f, 10000, 20, 5);
    Json admins = f.store().get("storesAdmins", "s1").data()["adminsDetails"];
    admins[0]["roles"]["readReports"] = true;
    f.store().update("storesAdmins", "s1", {cloud::FieldChange::set("adminsDetails", admins)});
    // The month's bills, spread over its first 25 days, created before now.
    const std::int64_t now = f.session.clock().now();
    const std::int64_t monthStart = static_cast<std::int64_t>(isoToMs(reportWindow("thisMonth", "", now)->from));
    const std::int64_t span = std::max<std::int64_t>(now - monthStart, 1);
    for (int b = 0; b < 8000; ++b) {
      Json cart = Json::array();
      for (int l = 0; l < 5; ++l)
        cart.push_back(Json{{"id", seeded.itemIds[(b * 5 + l) % seeded.itemIds.size()]},
                            {"name", "item " + std::to_string((b * 5 + l) % 10000)},
                            {"folder", "/Drinks"}, {"orderQuantity", 1 + l % 3}, {"sellingPrice", 100}, {"buyingPrice", 60}});
      const std::int64_t created = monthStart + (span * b) / 8000;
      f.store().add("bills", Json{{"storeID", "s1"}, {"active", false}, {"invoiceNumber", "INV" + std::to_string(b)},
                                  {"tableOwner", "owner@duka.ke"}, {"created", {{"time", created}, {"by", "owner@duka.ke"}}},
                                  {"closingTime", created + 600000}, {"cart", cart},
                                  {"payments", {{{"name", "cash"}, {"number", ""}, {"amount", 1000}, {"time", created}}}},
                                  {"debits", {{{"role", "change"}, {"amount", 100}, {"time", created}}}}});
    }
    for (int e = 0; e < 600; ++e)
      f.store().add("expenses", Json{{"storeID", "s1"}, {"date", msToLocalIso(static_cast<double>(monthStart + (span * e) / 600))},
                                     {"amount", 250}, {"category", "transport"}, {"paymentMethod", "cash"}});
    f.settle();
    auto start = [&](const std::string& url) {
      runtime::TestSession& s = f.openSession();
      s.start(url, [&](runtime::Session& session) { return shell::makeAppRoot(session, f.services); });
      return &s;
    };
    dashboard = start("/dashboard");
    till = start("/sale");
    f.settle();
    runtime::Event period;
    period.value = "thisMonth";
    dashboard->html();
    dashboard->fireOn("root/dashboard", runtime::bindingHandler("typeOfQuery"), period);
    f.settle();
  }
};

BusyMonth& busyMonth() {
  static BusyMonth month;
  return month;
}

void BM_MonthOnTheDashboardWhileATillTaps(benchmark::State& state) {
  BusyMonth& m = busyMonth();
  std::vector<double> taps;
  for (auto _ : state) {
    m.dashboard->html();
    const auto began = Clock::now();
    m.dashboard->fireOn("root/dashboard", "refresh", runtime::Event{});
    // While the workers read and compute, the till goes on: each tap is handled and rendered
    // on this thread, the event thread.
    m.till->html();
    for (int i = 0; i < 50; ++i) {
      runtime::Event tap;
      const auto tapBegan = Clock::now();
      m.till->fireOn("root", "openMenu", tap);
      m.till->html();
      taps.push_back(std::chrono::duration<double, std::milli>(Clock::now() - tapBegan).count());
    }
    m.f.settle();
    m.dashboard->html();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - began).count());
  }
  std::sort(taps.begin(), taps.end());
  if (!taps.empty()) {
    state.counters["tap_p50_ms"] = taps[taps.size() / 2];
    state.counters["tap_p99_ms"] = taps[std::min(taps.size() - 1, taps.size() * 99 / 100)];
  }
}
BENCHMARK(BM_MonthOnTheDashboardWhileATillTaps)
    ->Name("a busy month on the dashboard, a till tapping meanwhile")
    ->UseManualTime()
    ->Iterations(6)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vendrika

BENCHMARK_MAIN();
