/*
 * Checks the report arithmetic against a small store whose figures can be worked out by hand. The
 * fixture's bills, expenses and incomes go through computeReport for a chosen viewer, and the
 * resulting series, totals and chart bills are compared with literal numbers. The viewer decides
 * much of the outcome: a reader sees the whole store with costs, another member a narrower set
 * without them. Moments are built with mktime, so the time zone has to be set before a fixture or
 * window is made. Further tests cover the business-day helpers and the grouping names directly.
 */
#include "ui/backoffice/reports/report_figures.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "tests/unit/reports/report_fixture.h"

namespace vendrika::report {

// Found by argument lookup, so outside the unnamed namespace.
bool operator==(const DayFigure& a, const DayFigure& b) { return a.value == b.value && a.count == b.count; }
// GoogleTest prints values through this operator, also inside a vector, so a mismatch reads as
// (150, 3) and not as raw bytes.
std::ostream& operator<<(std::ostream& out, const DayFigure& d) { return out << "(" << d.value << ", " << d.count << ")"; }

namespace {

using namespace testing;

class ReportFiguresTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. Both at() and the day labels work in local time,
  // so a different zone would move bills across the 08:00 boundary.
  static void SetUpTestSuite() { useNairobiTime(); }

  // Builds a new store on each call, so tests share no data. The window runs from Monday 08:00 to
  // Wednesday 07:59:59.999, which with the same opening time gives exactly two business days.
  static ReportFigures figuresFor(const std::string& email, bool reader) {
    const Store s = fixedStore();
    ReportInput input;
    input.closedBills = s.closed;
    input.openBills = s.open;
    input.expenses = s.expenses;
    input.incomes = s.incomes;
    input.fromMs = s.from;
    input.toMs = s.to;
    input.storeOpens = "08:00";
    input.viewer = {email, reader};
    return computeReport(input);
  }
};

// Returns a pointer into the given vector, or null when the key is absent. The vector must outlive
// the pointer, which is why the tests keep their figures in a local variable.
const Series* find(const std::vector<Series>& series, const std::string& key) {
  for (const Series& s : series)
    if (s.key == key) return &s;
  return nullptr;
}

// One expected series. The count in a day figure depends on the grouping: units sold for items and
// folders, bills for employees, payments and debits for accounts.
struct SeriesCase {
  Grouping grouping;
  std::string key;
  std::string label;
  std::vector<DayFigure> days;  // Mon May 06, Tue May 07
};

// Checks the listed series and ignores others, so tests that need the full set also compare
// keys(). ASSERT_NE leaves this helper alone: after a missing series the remaining cases are
// skipped, but the calling test goes on.
void expectSeries(const ReportFigures& figures, const std::vector<SeriesCase>& cases) {
  for (const SeriesCase& c : cases) {
    SCOPED_TRACE(c.key);
    const Series* s = find(figures.series(c.grouping), c.key);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->label, c.label);
    EXPECT_EQ(s->days, c.days);
  }
}

// Keeps the order of the series, so comparing the result checks order as well as membership.
std::vector<std::string> keys(const std::vector<Series>& series) {
  std::vector<std::string> out;
  for (const Series& s : series) out.push_back(s.key);
  return out;
}

// With an opening time of 08:00, 07:59:59 on Monday is still Sunday and 08:00 is Monday. An empty
// or unreadable opening time makes the day start at midnight, while "8:00" without a leading zero
// is accepted. The last two rows step back over a leap day and a year end.
TEST(BusinessDay, BelongsToTheDayBeforeUntilTheStoreOpens) {
  useNairobiTime();
  const struct {
    std::int64_t ms;
    std::string storeOpens;
    std::string label;
  } cases[] = {
      {at(2024, 5, 6, 7, 59, 59), "08:00", "Sun May 05"},
      {at(2024, 5, 6, 8, 0), "08:00", "Mon May 06"},
      {at(2024, 5, 6, 0, 30), "", "Mon May 06"},
      {at(2024, 5, 6, 0, 30), "8:00", "Sun May 05"},
      {at(2024, 5, 6, 0, 30), "late", "Mon May 06"},
      {at(2024, 3, 1, 7, 0), "08:00", "Thu Feb 29"},
      {at(2025, 1, 1, 2, 0), "06:30", "Tue Dec 31"},
  };
  for (const auto& c : cases) EXPECT_EQ(businessDayLabel(c.ms, c.storeOpens), c.label) << c.storeOpens << " " << c.ms;
}

TEST(BusinessDay, TheWindowListsEachBusinessDayOnce) {
  useNairobiTime();
  const struct {
    std::int64_t from, to;
    std::string storeOpens;
    std::vector<std::string> days;
  } cases[] = {
      {at(2024, 5, 6, 8, 0), at(2024, 5, 8, 7, 59, 59) + 999, "08:00", {"Mon May 06", "Tue May 07"}},
      {at(2024, 5, 6, 0, 0), at(2024, 5, 6, 23, 59, 59) + 999, "", {"Mon May 06"}},
      // to ends on a later day than the 24-hour steps reach
      {at(2024, 12, 30, 12, 0), at(2025, 1, 1, 1, 0), "", {"Mon Dec 30", "Tue Dec 31", "Wed Jan 01"}},
  };
  // In the last case steps of 24 hours from Dec 30 12:00 reach Dec 31 12:00 and then Jan 01 12:00,
  // past the end at 01:00, yet Jan 01 must be listed.
  for (const auto& c : cases) EXPECT_EQ(businessDays(c.from, c.to, c.storeOpens), c.days);
}

TEST(Grouping, ReadsTheNamesOfTheGroupingSelect) {
  const std::pair<const char*, Grouping> cases[] = {{"items", Grouping::items},
                                                    {"folders", Grouping::folders},
                                                    {"employees", Grouping::employees},
                                                    {"accounts", Grouping::accounts},
                                                    {"Folders", Grouping::items},
                                                    {"", Grouping::items}};
  // Matching is case-sensitive, and an unknown or empty name falls back to items.
  for (const auto& [name, grouping] : cases) EXPECT_EQ(groupingFrom(name), grouping) << name;
}

TEST_F(ReportFiguresTest, AReaderSeesEveryBillOfTheStore) {
  const ReportFigures f = figuresFor("owner@duka.ke", true);
  EXPECT_EQ(f.days, (std::vector<std::string>{"Mon May 06", "Tue May 07"}));
  // Tea's bill at 07:59 counts on Monday, bread's at 08:00 on Tuesday; the combined bill counts
  // once with its own cart on its own day; b2 is bob's though alice opened it.
  expectSeries(f, {
                      {Grouping::items, "i-soda", "Soda", {{150, 3}, {100, 2}}},
                      {Grouping::items, "i-bread", "Bread", {{60, 1}, {60, 1}}},
                      {Grouping::items, "i-tea", "Tea", {{30, 1.5}, {0, 0}}},
                      {Grouping::folders, "Drinks", "Drinks", {{150, 3}, {100, 2}}},
                      {Grouping::folders, "Bakery", "Bakery", {{60, 1}, {60, 1}}},
                      {Grouping::folders, "**uniq items", "**uniq items", {{30, 1.5}, {0, 0}}},
                      {Grouping::employees, "alice@duka.ke", "Alice", {{190, 2}, {100, 1}}},
                      {Grouping::employees, "bob@duka.ke", "bob@duka.ke", {{50, 1}, {60, 1}}},
                      {Grouping::accounts, "cash: ", "cash: ", {{160, 2}, {160, 3}}},
                      {Grouping::accounts, "M-Pesa: 123456", "M-Pesa: 123456", {{40, 1}, {0, 0}}},
                      {Grouping::accounts, "discount: ", "discount: ", {{10, 1}, {0, 0}}},
                      {Grouping::accounts, "credit: ", "credit: ", {{30, 1}, {0, 0}}},
                  });
  // Series stand in order of first appearance in the bills, not by value: among the accounts,
  // discount with 10 comes before credit with 30.
  EXPECT_EQ(keys(f.items), (std::vector<std::string>{"i-soda", "i-bread", "i-tea"}));
  EXPECT_EQ(keys(f.accounts), (std::vector<std::string>{"cash: ", "M-Pesa: 123456", "discount: ", "credit: "}));
  EXPECT_EQ(keys(f.employees), (std::vector<std::string>{"alice@duka.ke", "bob@duka.ke"}));

  // Soda: 2 at 30, 1 without a buying price (cost 0), then 2 at 30 of the combined bill.
  EXPECT_DOUBLE_EQ(find(f.items, "i-soda")->cost, 24);
  EXPECT_EQ(find(f.items, "i-soda")->folder, "/Drinks/Sodas");
  EXPECT_EQ(find(f.items, "i-tea")->folder, "/uniq");
  EXPECT_EQ(find(f.items, "i-soda")->count(), 5);
  EXPECT_EQ(find(f.items, "i-soda")->value(), 250);

  // Units are 5 soda, 2 bread and 1.5 tea, so the count has to stay fractional.
  EXPECT_EQ(f.totalSalesCountKsh, 8.5);
  EXPECT_EQ(f.totalSalesVolumeKsh, 400);
  // Soda 5 at 24 is 120, bread 2 at 40 is 80, tea 1.5 at 10 is 15.
  EXPECT_EQ(f.costOfGoodsSold, 215);
  EXPECT_EQ(f.totalAdminsClientCount, 6);  // the combined bill counts by its two source bills
  // Debits count beside payments: five entries for cash, and one each for M-Pesa, discount and
  // credit. The change and the tip also lower the cash value, as in 200 - 40 = 160 on Monday.
  EXPECT_EQ(f.totalAccountsCount, 8);
  EXPECT_EQ(f.discountTotal, 10);
  EXPECT_EQ(f.discountCount, 1);
  EXPECT_EQ(f.billsPerDay, (std::vector<DayFigure>{{240, 3}, {160, 2}}));
  EXPECT_EQ(f.openBillsCount, 2);
  // Two breads at 40 and one tea at 25, kept apart from the sales volume.
  EXPECT_EQ(f.openBillsTotalKsh, 105);
  // An expense at 22:00 and one at the opening minute both count.
  EXPECT_EQ(f.totalOtherExpenses, 600);
  EXPECT_EQ(f.otherExpenseCount, 2);
  EXPECT_EQ(f.totalOtherIncomes, 1000);
  EXPECT_EQ(f.otherIncomeCount, 1);
  EXPECT_EQ(f.grossProfit(), 185);
  // Gross profit is 400 - 215 = 185. Adding 1000 of income and taking off 600 of expenses and the
  // discount of 10 leaves 575.
  EXPECT_EQ(f.netProfit(), 575);
  EXPECT_EQ(f.chartBills.size(), 5u);
}

TEST_F(ReportFiguresTest, AnotherMemberSeesOnlyTheirOwnBillsWithoutCosts) {
  const ReportFigures f = figuresFor("alice@duka.ke", false);
  // Alice's bills: b1, b3 and her source bill of the combined bill, which counts on the
  // combined bill's day; bob's source bill is not hers.
  expectSeries(f, {
                      {Grouping::items, "i-soda", "Soda", {{100, 2}, {50, 1}}},
                      {Grouping::items, "i-bread", "Bread", {{60, 1}, {0, 0}}},
                      {Grouping::employees, "alice@duka.ke", "Alice", {{190, 2}, {50, 1}}},
                      {Grouping::accounts, "cash: ", "cash: ", {{160, 2}, {0, 0}}},
                      {Grouping::accounts, "credit: ", "credit: ", {{30, 1}, {0, 0}}},
                  });
  EXPECT_EQ(keys(f.employees), std::vector<std::string>{"alice@duka.ke"});
  EXPECT_EQ(f.totalAdminsClientCount, 4);
  EXPECT_EQ(f.totalSalesCountKsh, 5.5);
  EXPECT_EQ(f.totalSalesVolumeKsh, 240);
  EXPECT_EQ(f.totalAccountsCount, 3);
  EXPECT_EQ(f.openBillsCount, 1);
  EXPECT_EQ(f.openBillsTotalKsh, 80);
  // The fixture lines do carry buying prices, so a zero here means that costs are withheld from
  // this viewer.
  for (const Series& item : f.items) EXPECT_EQ(item.cost, 0) << item.key;
  EXPECT_EQ(f.costOfGoodsSold, 0);
  EXPECT_EQ(f.totalOtherExpenses, 0);
  EXPECT_EQ(f.totalOtherIncomes, 0);

  std::vector<std::string> ids;
  for (const cloud::DocumentData& b : f.chartBills) ids.push_back(text(*b, "id"));
  EXPECT_EQ(ids, (std::vector<std::string>{"b1", "b3", "sub1"}));
  // sub1 was created on May 06 at 20:00, but its chart copy carries the combined bill's time,
  // which places its soda on Tuesday.
  EXPECT_EQ(num(field(*f.chartBills[2], "created"), "time"), at(2024, 5, 7, 10, 0));
}

TEST_F(ReportFiguresTest, ABillHandedToAnotherMemberCountsForItsOwner) {
  const ReportFigures f = figuresFor("bob@duka.ke", false);
  expectSeries(f, {{Grouping::employees, "bob@duka.ke", "bob@duka.ke", {{50, 1}, {60, 1}}}});
  // Made up of b2 with 50 and b4 with 60. Bob's source bill sub2 sits inside Alice's combined bill
  // and adds nothing here.
  EXPECT_EQ(f.totalSalesVolumeKsh, 110);
  EXPECT_EQ(f.discountTotal, 10);
}

// Computes the same report twice and compares colours by position. Distinctness is required within
// one grouping, so the set starts empty for each.
TEST_F(ReportFiguresTest, ColoursAreDistinctWithinAGroupingAndStable) {
  const ReportFigures first = figuresFor("owner@duka.ke", true);
  const ReportFigures again = figuresFor("owner@duka.ke", true);
  const std::regex hex("#[0-9a-f]{6}");
  for (Grouping g : {Grouping::items, Grouping::folders, Grouping::employees, Grouping::accounts}) {
    std::set<std::string> seen;
    for (std::size_t i = 0; i < first.series(g).size(); ++i) {
      const std::string& colour = first.series(g)[i].colour;
      EXPECT_TRUE(std::regex_match(colour, hex)) << colour;
      EXPECT_TRUE(seen.insert(colour).second) << colour;
      EXPECT_EQ(colour, again.series(g)[i].colour);
    }
  }
}

// The comparisons are exact: adding 0.1 three times in binary gives 0.30000000000000004, so the
// sums must be rounded. Four gums make 0.4 in total, but the day and the item's value() hold 0.3,
// because g2 falls outside the window.
TEST_F(ReportFiguresTest, SumsMoneyToTheCentAndSkipsBillsOutsideTheDays) {
  ReportInput input;
  input.fromMs = at(2024, 5, 6, 0, 0);
  input.toMs = at(2024, 5, 6, 23, 59, 59) + 999;
  input.viewer = {"owner@duka.ke", true};
  const Json dime = line("i-gum", "Gum", "/Sweets", 1, 0.1, 0.07);
  input.closedBills = {doc(bill("g1", "a@duka.ke", "", at(2024, 5, 6, 10, 0), {dime, dime, dime}, Json::array())),
                       // a day the window does not show: in the totals, not in the days
                       doc(bill("g2", "a@duka.ke", "", at(2024, 5, 5, 10, 0), {dime}, Json::array()))};
  // These expenses have no date and still count towards the total.
  input.expenses = {doc({{"amount", 0.1}}), doc({{"amount", 0.2}})};
  const ReportFigures f = computeReport(input);
  EXPECT_EQ(f.totalSalesVolumeKsh, 0.4);
  EXPECT_EQ(f.costOfGoodsSold, 0.28);
  EXPECT_EQ(f.totalOtherExpenses, 0.3);
  EXPECT_EQ(f.items.at(0).days, (std::vector<DayFigure>{{0.3, 3}}));
  EXPECT_EQ(f.items.at(0).value(), 0.3);
}

// The days come from the window and not from the bills, so billsPerDay keeps a zero entry for both
// days while the groupings stay empty.
TEST_F(ReportFiguresTest, APeriodWithoutBillsHasItsDaysAndNoFigures) {
  ReportInput input;
  input.fromMs = at(2024, 5, 6, 8, 0);
  input.toMs = at(2024, 5, 8, 7, 59, 59) + 999;
  input.storeOpens = "08:00";
  input.viewer = {"owner@duka.ke", true};
  const ReportFigures f = computeReport(input);
  EXPECT_EQ(f.days.size(), 2u);
  EXPECT_TRUE(f.items.empty() && f.folders.empty() && f.employees.empty() && f.accounts.empty());
  EXPECT_EQ(f.billsPerDay, (std::vector<DayFigure>{{0, 0}, {0, 0}}));
  EXPECT_EQ(f.netProfit(), 0);
}

}  // namespace
}  // namespace vendrika::report
