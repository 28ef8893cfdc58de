#include "ui/backoffice/reports/report_figures.h"

#include <cstdio>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "ui/backoffice/reports/bill_sums.h"
#include "ui/backoffice/reports/business_day.h"
#include "ui/common/money.h"

namespace vendrika::report {

namespace {

constexpr std::string_view kCashAccount = "cash: ";
constexpr std::string_view kDiscountAccount = "discount: ";
constexpr std::string_view kNoFolder = "**uniq items";
constexpr std::string_view kNoFolderPath = "/uniq";

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// A series while it is summed. Its day values are whole cents until it is done, so day after
// day of sums stays exact (a double holds whole numbers exactly far beyond any till's takings).
struct Tally {
  Series series;
  double sold = 0;  // items: the quantity over every bill so far, days outside the window included

  void add(int day, double count, std::int64_t cents) {
    series.days[day].count += count;
    series.days[day].value += static_cast<double>(cents);
  }
};

class Tallies {
 public:
  explicit Tallies(std::size_t days) : days_(days) {}

  // The series of `key`, and whether it was just made.
  std::pair<Tally&, bool> at(std::string_view key) {
    if (auto found = index_.find(key); found != index_.end()) return {tallies_[found->second], false};
    index_.emplace(std::string(key), tallies_.size());
    Tally& made = tallies_.emplace_back();
    made.series.key = key;
    made.series.days.assign(days_, DayFigure{});
    return {made, true};
  }

  std::vector<Tally>& all() { return tallies_; }

 private:
  std::size_t days_;
  std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> index_;
  std::vector<Tally> tallies_;
};

std::string_view textOf(const Json& value) {
  return value.is_string() ? std::string_view(value.get_ref<const std::string&>()) : std::string_view();
}

std::int64_t createdTime(const Json& bill) { return static_cast<std::int64_t>(num(field(bill, "created"), "time")); }

// The top-level folder name of a path: "Drinks" of "/Drinks/Sodas".
std::string_view topFolder(std::string_view path) {
  const std::size_t first = path.find('/');
  if (first == std::string_view::npos) return kNoFolder;
  const std::size_t start = first + 1;
  const std::string_view name = path.substr(start, path.find('/', start) - start);
  return name.empty() ? kNoFolder : name;
}

// A colour that stays with a key from one rebuild to the next (FNV-1a of the key), moved on in
// the rare case another series of the grouping holds it already.
std::string colourFor(std::string_view key, std::unordered_set<std::uint32_t>& taken) {
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : key) hash = (hash ^ c) * 16777619u;
  std::uint32_t rgb = hash & 0xFFFFFF;
  while (!taken.insert(rgb).second) rgb = (rgb * 16777619u + 0x9E3779u) & 0xFFFFFF;
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", rgb);
  return text;
}

std::vector<Series> toSeries(std::vector<Tally>& tallies) {
  std::vector<Series> series;
  series.reserve(tallies.size());
  std::unordered_set<std::uint32_t> taken;
  for (Tally& tally : tallies) {
    Series& s = series.emplace_back(std::move(tally.series));
    s.colour = colourFor(s.key, taken);
    for (DayFigure& day : s.days) day.value = fromCents(static_cast<std::int64_t>(day.value));
  }
  return series;
}

// A bill as the figures count it: a combined bill's source bills count with its creation time.
struct BillRow {
  const cloud::DocumentData* document;  // the closed bill, or the combined bill holding `bill`
  const Json* bill;
  std::int64_t createdMs;
};

// The rows of the bills the viewer may see: every closed bill for a reader (a combined one by
// its source bills), only the viewer's own otherwise.
std::vector<BillRow> billRows(const ReportInput& input) {
  const bool reader = input.viewer.readsReports;
  std::vector<BillRow> rows;
  rows.reserve(input.closedBills.size());
  for (const cloud::DocumentData& document : input.closedBills) {
    if (!document) continue;
    const Json& bill = *document;
    const bool visible = reader || textOf(field(bill, "tableOwner")) == input.viewer.email;
    if (!visible) continue;
    if (flag(bill, "isCombined")) {
      const std::int64_t time = createdTime(bill);
      if (const Json& sources = field(bill, "combinedBills"); sources.is_array())
        for (const Json& source : sources) rows.push_back({&document, &source, time});
    } else {
      rows.push_back({&document, &bill, createdTime(bill)});
    }
  }
  return rows;
}

// The bill a non-reader's chart counts: a source bill is copied with the combined bill's
// creation time; any other bill is shared as it is.
cloud::DocumentData chartDocument(const BillRow& row) {
  if (row.bill == row.document->get()) return *row.document;
  Json copy = *row.bill;
  copy["created"]["time"] = row.createdMs;
  return std::make_shared<const Json>(std::move(copy));
}

class FigureBuilder {
 public:
  explicit FigureBuilder(const ReportInput& input)
      : input_(input),
        reader_(input.viewer.readsReports),
        calendar_(input.storeOpens),
        dayNumbers_(calendar_.daysOf(input.fromMs, input.toMs)),
        items_(dayNumbers_.size()),
        folders_(dayNumbers_.size()),
        employees_(dayNumbers_.size()),
        accounts_(dayNumbers_.size()),
        billCents_(dayNumbers_.size(), 0),
        billCounts_(dayNumbers_.size(), 0) {
    firstDay_ = dayNumbers_.front();
    std::int64_t lastDay = firstDay_;
    for (std::int64_t day : dayNumbers_) {
      firstDay_ = std::min(firstDay_, day);
      lastDay = std::max(lastDay, day);
    }
    dayIndex_.assign(static_cast<std::size_t>(lastDay - firstDay_ + 1), -1);
    for (std::size_t i = 0; i < dayNumbers_.size(); ++i) dayIndex_[dayNumbers_[i] - firstDay_] = static_cast<int>(i);
  }

  ReportFigures build() {
    ReportFigures figures;
    for (std::int64_t day : dayNumbers_) figures.days.push_back(BusinessCalendar::label(day));

    const std::vector<BillRow> rows = billRows(input_);
    figures.totalAdminsClientCount = static_cast<int>(rows.size());
    if (reader_) {
      for (const cloud::DocumentData& bill : input_.closedBills)
        if (bill) addChartBill(figures, bill, createdTime(*bill));
    } else {
      for (const BillRow& row : rows)
        if (textOf(field(*row.bill, "tableOwner")) == input_.viewer.email)
          addChartBill(figures, chartDocument(row), row.createdMs);
    }

    figures.totalSalesVolumeKsh = fromCents(salesCents_);
    figures.costOfGoodsSold = fromCents(costCents_);
    figures.items = toSeries(items_.all());
    figures.folders = toSeries(folders_.all());
    figures.employees = toSeries(employees_.all());
    figures.accounts = toSeries(accounts_.all());
    for (const Series& account : figures.accounts) {
      if (account.key != kDiscountAccount) continue;
      figures.discountTotal = account.value();
      figures.discountCount = static_cast<int>(account.count());
    }
    for (std::size_t d = 0; d < dayNumbers_.size(); ++d)
      figures.billsPerDay.push_back({fromCents(billCents_[d]), billCounts_[d]});

    addOpenBills(figures);
    // Income and expenses are the store's, not the viewer's: only a reader sees them.
    if (reader_) {
      sumRecords(input_.incomes, figures.totalOtherIncomes, figures.otherIncomeCount);
      sumRecords(input_.expenses, figures.totalOtherExpenses, figures.otherExpenseCount);
    }
    return figures;
  }

 private:
  int dayOf(std::int64_t ms) const {
    const std::int64_t offset = calendar_.dayOf(ms) - firstDay_;
    if (offset < 0 || offset >= static_cast<std::int64_t>(dayIndex_.size())) return -1;
    return dayIndex_[static_cast<std::size_t>(offset)];
  }

  void addChartBill(ReportFigures& figures, const cloud::DocumentData& document, std::int64_t createdMs) {
    const Json& bill = *document;
    figures.chartBills.push_back(document);
    const int day = dayOf(createdMs);
    std::int64_t saleCents = 0;
    if (const Json& cart = field(bill, "cart"); cart.is_array())
      for (const Json& line : cart) saleCents += addLine(figures, line, day);

    const std::string_view owner = textOf(field(bill, "tableOwner"));
    auto [employee, made] = employees_.at(owner);
    if (made) {
      const std::string_view name = textOf(field(bill, "tableOwnerName"));
      employee.series.label = name.empty() ? owner : name;
    }
    if (day >= 0) {
      employee.add(day, 1, saleCents);
      billCounts_[day] += 1;
      billCents_[day] += saleCents;
    }
    addAccounts(figures, bill, day);
  }

  // Adds one order line to the item, folder and total figures; gives its value in cents.
  std::int64_t addLine(ReportFigures& figures, const Json& line, int day) {
    const double quantity = num(line, "orderQuantity");
    const std::int64_t cents = lineSaleCents(line);
    // Buying prices are kept from viewers who may not read reports.
    const double buyingPrice = reader_ ? num(line, "buyingPrice") : 0;
    costCents_ += toCents(buyingPrice * quantity);
    figures.totalSalesCountKsh += quantity;
    salesCents_ += cents;

    const std::string_view path = textOf(field(line, "folder"));
    const Json& id = field(line, "id");
    auto [item, made] = items_.at(id.is_string() ? textOf(id) : text(id));
    if (made) {
      item.series.label = text(line, "name");
      item.series.folder = path.empty() ? kNoFolderPath : path;
      item.series.cost = buyingPrice;
    } else if (item.sold + quantity != 0) {
      item.series.cost = (item.sold * item.series.cost + buyingPrice * quantity) / (item.sold + quantity);
    }
    item.sold += quantity;

    auto [folder, newFolder] = folders_.at(path.empty() ? kNoFolder : topFolder(path));
    if (newFolder) folder.series.label = folder.series.key;
    if (day >= 0) {
      item.add(day, quantity, cents);
      folder.add(day, quantity, cents);
    }
    return cents;
  }

  void addAccounts(ReportFigures& figures, const Json& bill, int day) {
    std::string key;
    if (const Json& payments = field(bill, "payments"); payments.is_array()) {
      for (const Json& payment : payments) {
        key.assign(textOf(field(payment, "name"))).append(": ").append(text(payment, "number"));
        auto [account, made] = accounts_.at(key);
        if (made) account.series.label = account.series.key;
        ++figures.totalAccountsCount;
        if (day >= 0) account.add(day, 1, toCents(num(payment, "amount")));
      }
    }
    if (const Json& debits = field(bill, "debits"); debits.is_array()) {
      for (const Json& debit : debits) {
        auto [cash, made] = accounts_.at(kCashAccount);
        if (made) cash.series.label = cash.series.key;
        ++figures.totalAccountsCount;
        if (day >= 0) cash.add(day, 1, -toCents(num(debit, "amount")));
      }
    }
  }

  void addOpenBills(ReportFigures& figures) const {
    std::int64_t cents = 0;
    for (const cloud::DocumentData& bill : input_.openBills) {
      if (!bill) continue;
      if (!reader_ && textOf(field(*bill, "tableOwner")) != input_.viewer.email) continue;
      ++figures.openBillsCount;
      cents += billSaleCents(*bill);
    }
    figures.openBillsTotalKsh = fromCents(cents);
  }

  static void sumRecords(const std::vector<cloud::DocumentData>& records, double& total, int& count) {
    std::int64_t cents = 0;
    for (const cloud::DocumentData& record : records) {
      if (!record) continue;
      cents += toCents(num(*record, "amount"));
      ++count;
    }
    total = fromCents(cents);
  }

  const ReportInput& input_;
  const bool reader_;
  const BusinessCalendar calendar_;
  const std::vector<std::int64_t> dayNumbers_;
  std::int64_t firstDay_ = 0;
  std::vector<int> dayIndex_;  // day number − firstDay_ → index in the window, −1 when not in it
  Tallies items_, folders_, employees_, accounts_;
  std::vector<std::int64_t> billCents_;
  std::vector<double> billCounts_;
  std::int64_t salesCents_ = 0;
  std::int64_t costCents_ = 0;
};

}  // namespace

Grouping groupingFrom(std::string_view name) {
  if (name == "folders") return Grouping::folders;
  if (name == "employees") return Grouping::employees;
  if (name == "accounts") return Grouping::accounts;
  return Grouping::items;
}

double Series::count() const {
  double total = 0;
  for (const DayFigure& day : days) total += day.count;
  return total;
}

double Series::value() const {
  std::int64_t cents = 0;
  for (const DayFigure& day : days) cents += toCents(day.value);
  return fromCents(cents);
}

const std::vector<Series>& ReportFigures::series(Grouping grouping) const {
  switch (grouping) {
    case Grouping::folders: return folders;
    case Grouping::employees: return employees;
    case Grouping::accounts: return accounts;
    case Grouping::items: break;
  }
  return items;
}

ReportFigures computeReport(const ReportInput& input) { return FigureBuilder(input).build(); }

}  // namespace vendrika::report
