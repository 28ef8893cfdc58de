/*
 * Builds the report workbook from the fixed store, reads the written file back and compares its
 * cells as text. The tests run the builder with and without the right to read reports, since that
 * right decides which columns and rows appear. Sheets are addressed by their position, so the name
 * list and the enum below must keep the same order. The products come from items() and not from
 * the store.
 */
#include "ui/backoffice/reports/report_workbook.h"

#include <gtest/gtest.h>

#include "tests/unit/reports/report_fixture.h"
#include "tests/unit/xlsx_reading.h"
#include "ui/common/spreadsheet_file.h"

namespace vendrika::report {
namespace {

using namespace vendrika::report::testing;
using vendrika::testing::WrittenWorkbook;
using Rows = std::vector<std::vector<std::string>>;
using Row = std::vector<std::string>;

// The names in workbook order. They are expected whatever the viewer's right and even when a sheet
// has no rows.
const std::vector<std::string> kSheets = {"Bills",          "Sold_Items",   "payments",    "change_and_tips",
                                          "Additional_income", "Extra_expenses", "all_products"};
// Starts at 1 because sheets are numbered from 1; the matching name is therefore kSheets[sheet -
// 1].
enum Sheet { kBills = 1, kSoldItems, kPayments, kChangeAndTips, kIncome, kExpenses, kProducts };

// An item whose sales history is far longer than a cell holds, with costs at the top and inside
// its stock entries.
std::vector<cloud::DocumentData> items() {
  // An entry takes at least 44 characters once written out, so 2000 of them pass 88,000, far above
  // the 32,767 that an Excel cell can hold.
  Json sales = Json::array();
  for (int i = 0; i < 2000; ++i) sales.push_back({{"quantity", 1}, {"time", 1714980000000 + i}, {"billID", "b" + std::to_string(i)}});
  return {doc({{"id", "i-soda"}, {"name", "Soda"}, {"markedPrice", 50}, {"buyingPrice", 30}, {"averageCost", 28},
               {"stocks", {{{"quantity", 10}, {"buyingPrice", 30}, {"time", 1}}}}, {"sales", sales}}),
          doc({{"id", "i-bread"}, {"name", "Bread"}, {"lastBuyingPrice", 40}, {"barcode", "0072"}})};
}

// Open bills are left out, and the store's from and to are not passed on: the builder gets just
// the records it is to write.
WorkbookInput workbookOf(const Store& s, bool reader) {
  WorkbookInput input;
  input.bills = s.closed;
  input.incomes = s.incomes;
  input.expenses = s.expenses;
  input.items = items();
  input.readsReports = reader;
  return input;
}

// Returns the header's size for an unknown name, so at() on a row no longer than the header throws
// and fails the test. Looking columns up by name matters where the viewer's right changes their
// positions.
std::size_t columnOf(const Row& header, const std::string& name) {
  const auto at = std::find(header.begin(), header.end(), name);
  return at == header.end() ? header.size() : static_cast<std::size_t>(at - header.begin());
}

class ReportWorkbookTest : public ::testing::Test {
 protected:
  // The bill times and the file name are expected in local time, so the zone is set before a test
  // calls at() or fixedStore().
  static void SetUpTestSuite() { useNairobiTime(); }
};

TEST_F(ReportWorkbookTest, AReaderGetsEverySheetWithItsDerivedColumns) {
  const WrittenWorkbook book(buildReportWorkbook(workbookOf(fixedStore(), true)));
  EXPECT_EQ(book.sheetNames(), kSheets);

  const Rows bills = book.rows(kBills);
  // The header and the five closed bills; the two source bills of the combined bill get no rows.
  ASSERT_EQ(bills.size(), 6u);
  EXPECT_EQ(bills[0], (Row{"id", "createdTime", "closingTime", "MinutesClientEnjoyed", "invoiceNumber", "tableOwner",
                           "tableOwnerName", "noOfItems", "totalCostOfItems", "totalSaleKsh", "totalPaymentsKsh",
                           "changeAndTips", "profit"}));
  // The fixture closes bills 30 minutes after creation. Two sodas and a bread make 3 items, cost 2
  // * 30 + 40 = 100 and sell for 160, so the profit is 60; the 40 of change does not reduce it.
  EXPECT_EQ(bills[1], (Row{"b1", "2024-05-06 09:00:00", "2024-05-06 09:30:00", "30", "INV-b1", "alice@duka.ke", "Alice",
                           "3", "100", "160", "200", "40", "60"}));
  EXPECT_EQ(bills[2].at(6), "");  // bob has no display name

  const Rows lines = book.rows(kSoldItems);
  ASSERT_EQ(lines.size(), 7u);  // b1 has two lines; the combined bill counts with its own cart
  // The line's buyingPrice appears under the heading cost, and its folder has no column.
  EXPECT_EQ(lines[0], (Row{"orderQuantity", "billID", "id", "sellingPrice", "name", "cost", "totalKSh", "markedPrice"}));
  EXPECT_EQ(lines[1], (Row{"2", "b1", "i-soda", "50", "Soda", "30", "100", "50"}));
  EXPECT_EQ(lines[3].at(5), "");  // a line without a buying price

  // The first payment is cash, without a transaction id: the column comes from a later row.
  const Rows payments = book.rows(kPayments);
  // The header and six payments: two from b2 and one from each other closed bill.
  ASSERT_EQ(payments.size(), 7u);
  // A payment's admin is a record: its e-mail has a column of its own.
  EXPECT_EQ(payments[0], (Row{"name", "number", "amount", "time", "admin.email", "billID", "transactionID"}));
  // The row ends at billID: an empty cell at the end is not read back, while the next row keeps
  // the blank admin.email between filled cells. Rows can thus be shorter than the header.
  EXPECT_EQ(payments[1], (Row{"cash", "", "200", "1", "alice@duka.ke", "b1"}));
  EXPECT_EQ(payments[2], (Row{"M-Pesa", "123456", "40", "1", "", "b2", "QX1"}));

  const Rows debits = book.rows(kChangeAndTips);
  EXPECT_EQ(debits, (Rows{{"amount", "role", "time", "billID"}, {"40", "change", "1", "b1"}, {"10", "tip", "1", "b4"}}));

  const Rows incomes = book.rows(kIncome);
  EXPECT_EQ(incomes, (Rows{{"id", "storeID", "date", "amount", "paymentMethod"}, {"x1", "s1", "2024-05-07T12:00:00", "1000", "cash"}}));
  EXPECT_EQ(book.rows(kExpenses).size(), 3u);

  const Rows products = book.rows(kProducts);
  ASSERT_EQ(products.size(), 3u);
  // Columns follow the first item's fields; those found only on the second, lastBuyingPrice and
  // barcode, are added at the end.
  EXPECT_EQ(products[0], (Row{"id", "name", "markedPrice", "buyingPrice", "averageCost", "stocks", "sales",
                              "lastBuyingPrice", "barcode"}));
  // Written as a number, this barcode would lose its leading zeros.
  EXPECT_EQ(products[2].at(8), "0072");  // text stays text
}

TEST_F(ReportWorkbookTest, NoCellHoldsMoreThanASpreadsheetAllows) {
  const WrittenWorkbook book(buildReportWorkbook(workbookOf(fixedStore(), true)));
  const Rows products = book.rows(kProducts);
  const std::string& sales = products.at(1).at(columnOf(products[0], "sales"));
  // Exact equality shows that the long history is cut at the limit, not dropped or shortened
  // further.
  EXPECT_EQ(sales.size(), util::kMaxCellCharacters);
  // Entries of a list are separated by line breaks, and the fields within an entry by commas.
  EXPECT_TRUE(sales.starts_with("quantity: 1, time: 1714980000000, billID: b0\nquantity: 1, time: 1714980000001, "))
      << sales.substr(0, 80);
}

TEST_F(ReportWorkbookTest, AMemberWithoutTheReportRightGetsNoCostsProfitsOrStoreMoney) {
  const WrittenWorkbook book(buildReportWorkbook(workbookOf(fixedStore(), false)));
  EXPECT_EQ(book.sheetNames(), kSheets);
  const Rows bills = book.rows(kBills);
  // Leaves out totalCostOfItems and profit; the sale, payment and change columns remain.
  EXPECT_EQ(bills.at(0), (Row{"id", "createdTime", "closingTime", "MinutesClientEnjoyed", "invoiceNumber", "tableOwner",
                              "tableOwnerName", "noOfItems", "totalSaleKsh", "totalPaymentsKsh", "changeAndTips"}));
  EXPECT_EQ(bills.at(1), (Row{"b1", "2024-05-06 09:00:00", "2024-05-06 09:30:00", "30", "INV-b1", "alice@duka.ke",
                              "Alice", "3", "160", "200", "40"}));
  const Rows lines = book.rows(kSoldItems);
  EXPECT_EQ(lines.at(0), (Row{"orderQuantity", "billID", "id", "sellingPrice", "name", "totalKSh", "markedPrice"}));
  EXPECT_EQ(lines.at(1), (Row{"2", "b1", "i-soda", "50", "Soda", "100", "50"}));
  // Both sheets still exist for this viewer but have no rows, not even a header.
  EXPECT_TRUE(book.rows(kIncome).empty());
  EXPECT_TRUE(book.rows(kExpenses).empty());

  const Rows products = book.rows(kProducts);
  EXPECT_EQ(products.at(0), (Row{"id", "name", "markedPrice", "stocks", "sales", "barcode"}));
  EXPECT_EQ(products.at(1).at(3), "quantity: 10, time: 1");  // the stock entry loses its cost too
  // sheet7 is the products sheet, kProducts. Its raw XML is searched for the cost names in
  // addition to the cells checked above.
  const std::string xml = book.part("xl/worksheets/sheet7.xml");
  for (const char* name : {"buyingPrice", "averageCost", "lastBuyingPrice"})
    EXPECT_EQ(xml.find(name), std::string::npos) << name;
}

// Where a record names its values, the workbook shows the values: no cell of any sheet is JSON.
TEST_F(ReportWorkbookTest, NoCellHoldsARecordWrittenAsJson) {
  // Both rights are tried because leaving out costs changes the nested values as well as the
  // columns.
  for (const bool reader : {true, false}) {
    SCOPED_TRACE(reader ? "reader" : "no report right");
    WorkbookInput input = workbookOf(fixedStore(), reader);
    // Covers three shapes: a nested record, which becomes columns such as creator.by; a list of
    // records, which becomes text; and an empty list, which must not appear as brackets.
    input.items.push_back(doc({{"id", "i-tea"}, {"name", "Tea"}, {"creator", {{"by", "alice@duka.ke"}, {"time", 5}}},
                               {"linkedItems", {{{"itemID", "i-milk"}, {"quantity", 0.5}, {"buyingPrice", 9}}}},
                               {"stockIDs", Json::array()}}));
    const WrittenWorkbook book(buildReportWorkbook(input));
    for (int sheet = kBills; sheet <= kProducts; ++sheet) {
      for (const Row& row : book.rows(sheet))
        for (const std::string& cell : row)
          EXPECT_TRUE(cell.find('{') == std::string::npos && cell.find('[') == std::string::npos)
              << kSheets[sheet - 1] << ": " << cell.substr(0, 80);
    }
    const Rows products = book.rows(kProducts);
    // The tea was pushed last, so it is the last row. The reference stays valid because products
    // is a local copy of the rows.
    const Row& tea = products.back();
    EXPECT_EQ(tea.at(columnOf(products[0], "creator.by")), "alice@duka.ke");
    EXPECT_EQ(tea.at(columnOf(products[0], "creator.time")), "5");
    EXPECT_EQ(tea.at(columnOf(products[0], "linkedItems")),
              reader ? "itemID: i-milk, quantity: 0.5, buyingPrice: 9" : "itemID: i-milk, quantity: 0.5");
  }
}

TEST_F(ReportWorkbookTest, APeriodWithoutBillsHasOnlyTheProducts) {
  WorkbookInput input;
  input.items = items();
  input.readsReports = true;
  const WrittenWorkbook book(buildReportWorkbook(input));
  EXPECT_EQ(book.sheetNames(), kSheets);
  // Stops before kProducts, the one sheet that does not depend on the period and still has its
  // header and two items.
  for (int sheet = kBills; sheet < kProducts; ++sheet) EXPECT_TRUE(book.rows(sheet).empty()) << kSheets[sheet - 1];
  EXPECT_EQ(book.rows(kProducts).size(), 3u);
}

// The end of the window carries 999 milliseconds, which the name drops: 07:59:59.999 is shown as
// 07:59:59.
TEST_F(ReportWorkbookTest, TheFileIsNamedAfterTheWindowInLocalTime) {
  EXPECT_EQ(reportFileName(at(2024, 5, 6, 8, 0), at(2024, 5, 7, 7, 59, 59) + 999),
            "sales report from Mon May 06 2024 08:00:00 hrs toTue May 07 2024 07:59:59 .xlsx");
}

}  // namespace
}  // namespace vendrika::report
