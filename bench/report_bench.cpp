// A month of a busy store: 8,000 settled bills of 5 lines over 10,000 items, 600 expenses. The
// dashboard's figures for each grouping, and the month's workbook with the growth of the peak
// resident memory while it is written (the sheets are streamed: it should stay small next to
// the records themselves). Run on a Release build:
//   build-rel/bench/report_bench
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/backoffice/reports/report_figures.h"
#include "ui/backoffice/reports/report_workbook.h"

namespace vendrika::report {
namespace {

// Two benchmarks read one made-up month that month() builds on its first call and keeps until the
// process ends. Items come first, because each bill copies its cart lines from them; expenses and
// incomes stand apart. The records follow from loop counters, without random numbers, so repeated
// runs work on equal data.
constexpr int kBills = 8'000;
constexpr int kLines = 5;
constexpr int kItems = 10'000;
constexpr int kExpenses = 600;
constexpr int kMembers = 6;
constexpr std::int64_t kFrom = 1'714'971'600'000;  // Mon May 06 2024 08:00 in Nairobi
constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;
// The last millisecond of the 31st day, so the range does not reach into day 32.
constexpr std::int64_t kTo = kFrom + 31 * kDayMs - 1;

cloud::DocumentData doc(Json fields) { return std::make_shared<const Json>(std::move(fields)); }

std::string member(int m) { return "member" + std::to_string(m) + "@duka.ke"; }

// An item as the catalogue holds it, with a few stock lots and this month's sales.
Json item(int i) {
  Json sales = Json::array();
  for (int s = 0; s < 4; ++s) sales.push_back({{"quantity", 1}, {"time", kFrom + s * kDayMs}, {"billID", "bill" + std::to_string(i + s)}});
  return {{"id", "item" + std::to_string(i)},
          {"name", "Item number " + std::to_string(i)},
          {"brand", "Brand " + std::to_string(i % 40)},
          {"description", "A thing sold in the shop"},
          {"folder", "/Folder " + std::to_string(i % 12) + "/Shelf " + std::to_string(i % 5)},
          {"type", "track stock"},
          {"trackStock", true},
          {"markedPrice", 50 + i % 200},
          {"buyingPrice", 30 + i % 100},
          {"stocks", {{{"quantity", 50}, {"buyingPrice", 30 + i % 100}, {"time", kFrom}},
                      {{"quantity", 20}, {"buyingPrice", 32 + i % 100}, {"time", kFrom + kDayMs}}}},
          {"sales", sales},
          {"storeID", "s1"}};
}

// A cart line: the item as the sale page showed it, without its histories, with the order.
Json cartLine(const Json& catalogueItem, int quantity) {
  // The histories are erased from a copy, so the catalogue item stays whole for the later bills
  // that pick it.
  Json line = catalogueItem;
  line.erase("stocks");
  line.erase("sales");
  line["orderQuantity"] = quantity;
  line["sellingPrice"] = catalogueItem["markedPrice"];
  line["comment"] = "";
  line["cOPrinted"] = true;
  return line;
}

struct Month {
  std::vector<cloud::DocumentData> items, bills, expenses, incomes;
};

const Month& month() {
  static const Month m = [] {
    // tzset makes the C library take up the new TZ, so its local times are Nairobi's whatever the
    // machine is set to.
    setenv("TZ", "Africa/Nairobi", 1);
    tzset();
    Month built;
    std::vector<Json> catalogue;
    for (int i = 0; i < kItems; ++i) {
      catalogue.push_back(item(i));
      // doc takes its argument by value, so the catalogue keeps its own copy for the cart lines
      // below.
      built.items.push_back(doc(catalogue.back()));
    }
    for (int b = 0; b < kBills; ++b) {
      Json cart = Json::array();
      double total = 0;
      for (int l = 0; l < kLines; ++l) {
        // The step of 1013 gives a bill five different items: bill 1 picks 7, 1020, 2033, 3046 and
        // 4059.
        const Json& picked = catalogue[(b * 7 + l * 1013) % kItems];
        cart.push_back(cartLine(picked, 1 + l % 3));
        // Must stay equal to the line's sellingPrice times its orderQuantity, since the payments
        // below are made from this total. Bill 1: 57 + 2 x 70 + 3 x 83 + 96 + 2 x 109 = 760.
        total += picked["markedPrice"].get<double>() * (1 + l % 3);
      }
      // Spreads the bills evenly, one every 334.8 seconds, so each is created before kTo. They
      // close 40 minutes later, which puts the closing time of the last seven after kTo.
      const std::int64_t created = kFrom + (static_cast<std::int64_t>(b) * 31 * kDayMs) / kBills;
      const std::string owner = member(b % kMembers);
      Json payments = Json::array();
      Json debits = Json::array();
      if (b % 3 == 0) {
        payments.push_back({{"name", "M-Pesa Till"}, {"number", "522533"}, {"amount", total}, {"transactionID", "QX" + std::to_string(b)}, {"time", created}});
      } else {
        // Cash is the next full hundred above the total, and the difference goes back as change:
        // 760 is paid with 800 and gives 40, while an exact 700 would also be paid with 800.
        const double paid = total + 100 - static_cast<int>(total) % 100;
        payments.push_back({{"name", "cash"}, {"number", ""}, {"amount", paid}, {"time", created}, {"admin", {{"email", owner}}}});
        if (paid > total) debits.push_back({{"amount", paid - total}, {"role", "change"}, {"time", created}});
      }
      if (b % 10 == 0) payments.push_back({{"name", "discount"}, {"number", ""}, {"amount", 20}, {"time", created}});
      built.bills.push_back(doc({{"id", "bill" + std::to_string(b)},
                                 {"cart", cart},
                                 {"active", false},
                                 {"payments", payments},
                                 {"debits", debits},
                                 {"invoiceNumber", "A1DD5N" + std::to_string(b)},
                                 {"storeID", "s1"},
                                 {"created", {{"time", created}, {"by", owner}, {"name", "Member"}}},
                                 {"tableOwner", owner},
                                 {"tableOwnerName", "Member " + std::to_string(b % kMembers)},
                                 {"closingTime", created + 40 * 60 * 1000}}));
    }
    // Expenses and incomes carry their date as text without a zone, unlike the millisecond times
    // of the bills.
    for (int e = 0; e < kExpenses; ++e)
      built.expenses.push_back(doc({{"id", "exp" + std::to_string(e)}, {"storeID", "s1"}, {"date", "2024-05-10T12:00:00"},
                                    {"amount", 150 + e}, {"description", "Supplies"}, {"paymentMethod", "cash"}}));
    for (int i = 0; i < 30; ++i)
      built.incomes.push_back(doc({{"id", "inc" + std::to_string(i)}, {"storeID", "s1"}, {"date", "2024-05-11T12:00:00"}, {"amount", 1000}}));
    return built;
  }();
  return m;
}

// A high-water mark of the whole process: it never falls, even after memory is freed.
double peakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;  // kilobytes on Linux
}

// Registered first, so the peak it reports is not one an earlier benchmark reached.
void BM_BuildReportWorkbook(benchmark::State& state) {
  const Month& m = month();
  // Filled by position, with incomes before expenses. Both lists have the same type, so swapping
  // them would still compile.
  WorkbookInput input{m.bills, m.incomes, m.expenses, m.items, state.range(0) != 0};
  // Read after month() has returned, or the memory of the records would count as the workbook's.
  const double before = peakRssMb();
  std::size_t bytes = 0;
  for (auto _ : state) bytes = buildReportWorkbook(input).size();
  state.counters["peakRssBeforeMB"] = before;
  state.counters["peakRssAfterMB"] = peakRssMb();
  state.counters["fileMB"] = static_cast<double>(bytes) / (1024 * 1024);
}
BENCHMARK(BM_BuildReportWorkbook)->ArgName("reader")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_ComputeReport(benchmark::State& state) {
  const Month& m = month();
  ReportInput input;
  input.closedBills = m.bills;
  input.expenses = m.expenses;
  input.incomes = m.incomes;
  input.fromMs = kFrom;
  input.toMs = kTo;
  input.storeOpens = "08:00";
  // Member 0 owns the table of every sixth bill, 1,334 of the 8,000.
  input.viewer = {member(0), state.range(1) != 0};
  // The argument is the enum's number, so reordering Grouping changes what each run measures
  // without a compile error.
  const Grouping grouping = static_cast<Grouping>(state.range(0));
  for (auto _ : state) {
    const ReportFigures figures = computeReport(input);
    benchmark::DoNotOptimize(figures.series(grouping).size());
  }
  // Counts bills, so the reported items per second are bills per second.
  state.SetItemsProcessed(state.iterations() * kBills);
}
// Five runs: groupings 0 to 3 with reader 1, then grouping 0 with reader 0. The order of the names
// and values must match range(0) and range(1).
BENCHMARK(BM_ComputeReport)
    ->ArgNames({"grouping", "reader"})
    ->ArgsProduct({{0, 1, 2, 3}, {1}})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vendrika::report

BENCHMARK_MAIN();
