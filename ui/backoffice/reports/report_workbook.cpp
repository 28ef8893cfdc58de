/*
 * Turns one period's bills, items, incomes and expenses into a workbook of seven sheets. The entry
 * point first builds a filtered copy of its input, which is why the sheet functions can
 * dereference their records without checking them. Each sheet function settles its columns, writes
 * the header row and then streams its data rows through one shared writer. The writer works on the
 * sheet added last and on one open row, so a header needs its full set of columns before the first
 * data row, and each row must be ended before the next begins.
 */
#include "ui/backoffice/reports/report_workbook.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "ui/backoffice/reports/bill_sums.h"
#include "ui/common/date_string.h"
#include "ui/common/money.h"
#include "ui/common/spreadsheet_file.h"
#include "ui/common/spreadsheet_rows.h"

namespace vendrika::report {

namespace {

using util::SpreadsheetWriter;

// Together with std::equal_to<> this lets the index be searched with a string_view, without
// building a std::string for each cell looked up.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// The columns of a sheet: the field names of all its rows in the order they are first met, so
// a field that only later rows have (a payment's `transactionID` after a cash row) has its own.
class Columns {
 public:
  void add(std::string_view name) {
    // A name met again keeps its first column: adding "id", "amount", "id" gives id 0 and amount
    // 1.
    if (index_.find(name) != index_.end()) return;
    // The column number is the count of names so far, so this must run before the name is appended
    // below.
    index_.emplace(std::string(name), names_.size());
    names_.emplace_back(name);
  }
  // The name must have been added before: the result of the search is dereferenced without a
  // check. Callers therefore collect names under the same conditions, or with the same traversal,
  // that they later write cells with.
  std::size_t at(std::string_view name) const { return index_.find(name)->second; }
  bool empty() const { return names_.empty(); }

  void writeHeader(SpreadsheetWriter& writer) const {
    for (std::size_t c = 0; c < names_.size(); ++c) writer.writeText(c, names_[c]);
    writer.endRow();
  }

 private:
  std::vector<std::string> names_;
  std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> index_;
};

// A moment as local date and time, "2024-05-06 08:00:00".
std::string localDateTime(double ms) {
  // The cast drops any fraction of a millisecond, which the text could not show anyway.
  const std::tm local = util::localTime(static_cast<std::int64_t>(ms));
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// Gives a list that can always be looped over: a field that is not an array yields no entries. The
// empty array is static because the function returns a reference, which must outlive the call.
const Json& listOf(const Json& bill, std::string_view name) {
  static const Json kEmpty = Json::array();
  const Json& list = field(bill, name);
  return list.is_array() ? list : kEmpty;
}

void writeBills(SpreadsheetWriter& writer, const WorkbookInput& input) {
  const bool reader = input.readsReports;
  std::vector<std::string_view> names = {"id", "createdTime", "closingTime", "MinutesClientEnjoyed", "invoiceNumber",
                                         "tableOwner", "tableOwnerName", "noOfItems", "totalCostOfItems",
                                         "totalSaleKsh", "totalPaymentsKsh", "changeAndTips", "profit"};
  // Without the report right these two columns do not exist, so the writes to them further down
  // must stay behind the same flag; looking them up would break the rule of `at`.
  if (!reader) std::erase_if(names, [](std::string_view name) { return name == "totalCostOfItems" || name == "profit"; });
  Columns columns;
  for (std::string_view name : names) columns.add(name);
  columns.writeHeader(writer);

  for (const cloud::DocumentData& document : input.bills) {
    const Json& bill = *document;
    double quantity = 0;
    std::int64_t costCents = 0;
    for (const Json& line : listOf(bill, "cart")) {
      quantity += num(line, "orderQuantity");
      // Each line's cost is turned into whole cents before it is added, so the total is an exact
      // integer sum and fractions do not build up over a long cart.
      costCents += toCents(num(line, "buyingPrice") * num(line, "orderQuantity"));
    }
    const std::int64_t saleCents = billSaleCents(bill);
    const Json& created = field(field(bill, "created"), "time");
    const Json& closing = field(bill, "closingTime");

    writer.writeCell(columns.at("id"), field(bill, "id"));
    // A time that is not a number leaves its cell out, while the rest of the row is still written
    // in the right columns.
    if (created.is_number()) writer.writeText(columns.at("createdTime"), localDateTime(created.get<double>()));
    if (closing.is_number()) writer.writeText(columns.at("closingTime"), localDateTime(closing.get<double>()));
    // The stay needs both times. It is the difference in milliseconds over 60000 and is not
    // rounded: 5,400,000 ms gives 90, and 90,000 ms gives 1.5.
    if (created.is_number() && closing.is_number())
      writer.writeNumber(columns.at("MinutesClientEnjoyed"), (closing.get<double>() - created.get<double>()) / 60000);
    writer.writeCell(columns.at("invoiceNumber"), field(bill, "invoiceNumber"));
    writer.writeCell(columns.at("tableOwner"), field(bill, "tableOwner"));
    writer.writeCell(columns.at("tableOwnerName"), field(bill, "tableOwnerName"));
    writer.writeNumber(columns.at("noOfItems"), quantity);
    writer.writeNumber(columns.at("totalSaleKsh"), fromCents(saleCents));
    writer.writeNumber(columns.at("totalPaymentsKsh"), fromCents(amountCents(listOf(bill, "payments"))));
    writer.writeNumber(columns.at("changeAndTips"), fromCents(amountCents(listOf(bill, "debits"))));
    // Cells are addressed by column number, so they need not come from left to right:
    // totalCostOfItems is column 8 but is written after changeAndTips, column 11 for a reader.
    // Profit is sale minus cost in cents, so 5000 and 3500 leave 1500 before the conversion.
    if (reader) {
      writer.writeNumber(columns.at("totalCostOfItems"), fromCents(costCents));
      writer.writeNumber(columns.at("profit"), fromCents(saleCents - costCents));
    }
    writer.endRow();
  }
}

// Writes one row per cart line, repeating the bill's id so that lines can be traced back to their
// bill. The columns are fixed in advance, unlike those of the payment and record sheets.
void writeSoldItems(SpreadsheetWriter& writer, const WorkbookInput& input) {
  const bool reader = input.readsReports;
  Columns columns;
  for (std::string_view name : {"orderQuantity", "billID", "id", "sellingPrice", "name", "cost", "totalKSh", "markedPrice"})
    if (reader || name != std::string_view("cost")) columns.add(name);
  bool headed = false;
  for (const cloud::DocumentData& document : input.bills) {
    const Json& bill = *document;
    for (const Json& line : listOf(bill, "cart")) {
      // The header waits for the first cart line, so a period in which nothing was sold leaves the
      // sheet blank.
      if (!headed) columns.writeHeader(writer), headed = true;
      writer.writeCell(columns.at("orderQuantity"), field(line, "orderQuantity"));
      writer.writeCell(columns.at("billID"), field(bill, "id"));
      writer.writeCell(columns.at("id"), field(line, "id"));
      writer.writeCell(columns.at("sellingPrice"), field(line, "sellingPrice"));
      writer.writeCell(columns.at("name"), field(line, "name"));
      if (reader) writer.writeCell(columns.at("cost"), field(line, "buyingPrice"));
      writer.writeNumber(columns.at("totalKSh"), fromCents(lineSaleCents(line)));
      const Json& marked = field(line, "markedPrice");
      writer.writeCell(columns.at("markedPrice"), truthy(marked) ? marked : field(line, "markedPriceFrom"));
      writer.endRow();
    }
  }
}

// One row per entry of a bill list (payments or debits): the entry's cells, then `billID`.
void writeBillEntries(SpreadsheetWriter& writer, const WorkbookInput& input, std::string_view list) {
  // The bills are walked twice. The header is streamed out before the rows, so a field found only
  // in the last entry must be known before the first one is written.
  Columns columns;
  for (const cloud::DocumentData& document : input.bills) {
    for (const Json& entry : listOf(*document, list)) {
      util::forEachCell(entry, [&](const std::string& name, const Json&) { columns.add(name); });
      // The column of `billID` is settled by the first entry, not put at the end: entries with
      // {amount} and then {amount, transactionID} give amount 0, billID 1, transactionID 2.
      columns.add("billID");
    }
  }
  // Every entry adds at least `billID`, so no columns means that no bill had an entry.
  if (columns.empty()) return;
  columns.writeHeader(writer);
  for (const cloud::DocumentData& document : input.bills) {
    for (const Json& entry : listOf(*document, list)) {
      util::forEachCell(entry,
                        [&](const std::string& name, const Json& value) { writer.writeCell(columns.at(name), value); });
      writer.writeCell(columns.at("billID"), field(*document, "id"));
      writer.endRow();
    }
  }
}

// One row per record with all its cells; a viewer who may not read reports gets no cost field,
// at any depth.
void writeRecords(SpreadsheetWriter& writer, const std::vector<cloud::DocumentData>& records, bool reader) {
  using Visit = std::function<void(const std::string&, const Json&)>;
  // Both passes below go through this one filter, so the names collected are the names written. If
  // only the second pass hid a field, its column heading would still show; if only the first did,
  // `at` would be asked for an unknown name.
  auto eachCell = [reader](const Json& record, const Visit& visit) {
    if (reader) return util::forEachCell(record, visit);
    util::forEachCell(util::withoutCostFields(record), [&](const std::string& name, const Json& value) {
      if (!util::isCostField(name)) visit(name, value);
    });
  };
  Columns columns;
  for (const cloud::DocumentData& record : records)
    eachCell(*record, [&](const std::string& name, const Json&) { columns.add(name); });
  if (records.empty()) return;
  columns.writeHeader(writer);
  for (const cloud::DocumentData& record : records) {
    eachCell(*record, [&](const std::string& name, const Json& value) { writer.writeCell(columns.at(name), value); });
    writer.endRow();
  }
}

// Keeps the order of the records and drops null handles and records that are not JSON objects. The
// sheet functions rely on this when they dereference.
std::vector<cloud::DocumentData> present(const std::vector<cloud::DocumentData>& records) {
  std::vector<cloud::DocumentData> kept;
  kept.reserve(records.size());
  for (const cloud::DocumentData& record : records)
    if (record && record->is_object()) kept.push_back(record);
  return kept;
}

// The moment as the file name writes it: "Mon May 06 2024 08:00:00 ".
std::string fileMoment(std::int64_t ms) {
  // The blank at the end of the format is wanted: the file name is joined from these pieces and
  // adds none of its own there.
  const std::tm local = util::localTime(ms);
  char text[40];
  std::strftime(text, sizeof text, "%a %b %d %Y %H:%M:%S ", &local);
  return text;
}

}  // namespace

std::string buildReportWorkbook(const WorkbookInput& given) {
  WorkbookInput input;
  // The flag has to be carried over by hand. Left at its default of false, it would hide costs and
  // profits from every viewer.
  input.readsReports = given.readsReports;
  input.bills = present(given.bills);
  input.items = present(given.items);
  // Income and expenses are the store's: only a reader gets them.
  if (given.readsReports) {
    input.incomes = present(given.incomes);
    input.expenses = present(given.expenses);
  }

  SpreadsheetWriter writer(true);
  // Every sheet is added even when nothing goes into it, so the tabs are the same for all viewers
  // and periods.
  writer.addSheet("Bills");
  // The bill sheet writes its header unconditionally, so the check for an empty period is made
  // here.
  if (!input.bills.empty()) writeBills(writer, input);
  writer.addSheet("Sold_Items");
  writeSoldItems(writer, input);
  writer.addSheet("payments");
  writeBillEntries(writer, input, "payments");
  writer.addSheet("change_and_tips");
  writeBillEntries(writer, input, "debits");
  writer.addSheet("Additional_income");
  // Passing true exposes nothing to a viewer without the right, because this list and the expenses
  // are still empty for them.
  writeRecords(writer, input.incomes, true);
  writer.addSheet("Extra_expenses");
  writeRecords(writer, input.expenses, true);
  writer.addSheet("all_products");
  writeRecords(writer, input.items, input.readsReports);
  return writer.finish();
}

std::string reportFileName(std::int64_t fromMs, std::int64_t toMs) {
  // The blanks before "hrs" and ".xlsx" come from the two moments; "to" is followed directly by
  // the second one.
  return "sales report from " + fileMoment(fromMs) + "hrs to" + fileMoment(toMs) + ".xlsx";
}

}  // namespace vendrika::report
