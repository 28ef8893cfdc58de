// Amounts of ten million shillings and more on thermal tickets at every paper width: receipts,
// captain orders and the sales report print each figure whole inside the paper, and payment
// lines longer than the paper wrap between words, never inside a figure.
#include "tests/unit/printing/escpos_text.h"
#include "ui/common/date_string.h"
#include "ui/printing/bill_documents.h"
#include "ui/printing/report_documents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

using namespace vendrika;
using namespace vendrika::printing;
using vendrika::printing::testing::printedLines;
using vendrika::printing::testing::printedWidth;
using Lines = std::vector<std::string>;

namespace {

// Each value with the text it must print as. The first is the longest below ten million at 12
// characters, the next takes 13, and the last takes 16, so the figures outgrow a column sized for
// smaller sums.
const struct {
  double value;
  const char* shown;
} kAmounts[] = {{9999999.99, "9,999,999.99"},
                {10000000, "10,000,000.00"},
                {11250000, "11,250,000.00"},
                {123456789.5, "123,456,789.50"},
                {9876543210.25, "9,876,543,210.25"}};
// Characters per line in the normal font. At 32 columns the 16-character figure already fills half
// the line.
constexpr int kPaperWidths[] = {32, 42, 48};
// The same instant goes into the payment and into the expected text through mediumDateTime, so no
// formatted date is written out here.
constexpr std::int64_t kPaidAt = 1765000100000;

// With a quantity of 1 the line's amount equals the price, so a test can look for the same figure
// in both places.
Json cakeLine(double price) {
  return {{"name", "Harusi cake"}, {"brand", ""}, {"orderQuantity", 1}, {"sellingPrice", price}};
}

// One amount serves as the only cart line, the only payment and the total, so one expected text
// fits every figure checked on the receipt.
PrintedBill receipt(double amount) {
  PrintedBill d;
  d.bill = {{"invoiceNumber", "INV42"}, {"tableOwnerName", "Baraka"}, {"created", {{"time", 1765000000000}}},
            {"cart", Json::array({cakeLine(amount)})},
            {"payments", Json::array({Json{{"name", "cash"}, {"number", ""}, {"amount", amount}, {"time", kPaidAt}}})},
            {"debits", Json::array()}};
  d.store = {{"name", "Mama Mboga"}};
  // The totals are set by hand and must stay equal to the cart's sum, because the test expects the
  // same figure on the Total line.
  d.total = d.totalPay = amount;
  d.printedBy = "Wanjiru";
  return d;
}

// Splits at any run of whitespace, so a wrap between words leaves the list unchanged, while a
// figure cut in two gives an extra word and fails the comparison.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  for (std::string word; in >> word;) all.push_back(word);
  return all;
}

bool startsWith(const std::string& line, const std::string& start) { return line.rfind(start, 0) == 0; }
bool endsWith(const std::string& line, const std::string& end) {
  // The size check comes first because the unsigned subtraction would wrap round for a line
  // shorter than the ending.
  return line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0;
}

// The first line that starts with `start`, or "".
std::string lineStarting(const Lines& lines, const std::string& start) {
  const auto found = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return startsWith(l, start); });
  // A missing line comes back as "", which ends with no amount, so the caller's check fails
  // instead of reading past the list.
  return found == lines.end() ? "" : *found;
}

// Nothing is left for the printer to wrap at the paper's edge: each line fits the width of its
// font (font B, the small one, fits a third more).
void expectInsidePaper(const std::string& bytes, int columns) {
  static const std::regex marker(R"(\[[^\]]*\])");  // the texts of these tickets hold no brackets
  // Carried from line to line, since the printer keeps its font until it is switched back.
  bool small = false;
  for (const std::string& line : vendrika::printing::testing::markedLines(bytes)) {
    // A line that switches to the small font and back, such as [S]text[/S], is measured as small,
    // while the line after it is normal again.
    const bool smallHere = small || line.find("[S]") != std::string::npos;
    if (line.find("[S]") != std::string::npos) small = true;
    if (line.find("[/S]") != std::string::npos) small = false;
    const std::string text = std::regex_replace(line, marker, "");
    // Integer division rounds down: 32, 42 and 48 columns allow 42, 56 and 64 small characters.
    EXPECT_LE(printedWidth(text), static_cast<std::size_t>(smallHere ? columns * 4 / 3 : columns)) << text;
  }
}

}  // namespace

TEST(LargeAmountsTest, ReceiptsPrintEachAmountWholeAtEveryPaperWidth) {
  for (const auto& amount : kAmounts)
    for (int columns : kPaperWidths) {
      SCOPED_TRACE(std::string(amount.shown) + " at " + std::to_string(columns) + " columns");
      const std::string bytes = billEscPos(receipt(amount.value), columns);
      expectInsidePaper(bytes, columns);
      const Lines lines = printedLines(bytes);
      // The item's name and its whole figure must share one line; a figure pushed to the next line
      // fails here.
      EXPECT_TRUE(endsWith(lineStarting(lines, "1 X Harusi"), amount.shown)) << lineStarting(lines, "1 X Harusi");
      EXPECT_TRUE(endsWith(lineStarting(lines, "Total"), amount.shown)) << lineStarting(lines, "Total");
      const std::string head = lineStarting(lines, "QTY X Item");
      EXPECT_EQ(printedWidth(head), static_cast<std::size_t>(columns)) << "the table spans the paper: " << head;
      EXPECT_TRUE(endsWith(head, "Amount"));

      // The payment line, broken between words only: its words are all there, in order.
      const auto transactions = std::find(lines.begin(), lines.end(), "Transactions");
      // Must stop the test here, because the loop below starts one past this position.
      ASSERT_NE(transactions, lines.end());
      std::string printed;
      // The payment runs up to the first empty line. The added space keeps the last word of one
      // line apart from the first of the next.
      for (auto l = transactions + 1; l != lines.end() && !l->empty(); ++l) printed += *l + " ";
      EXPECT_EQ(words(printed), words("cash,  " + util::mediumDateTime(kPaidAt) + " ksh." + amount.shown)) << printed;
    }
}

TEST(LargeAmountsTest, CaptainOrdersPrintEachAmountWholeAtEveryPaperWidth) {
  for (const auto& amount : kAmounts)
    for (int columns : kPaperWidths) {
      SCOPED_TRACE(std::string(amount.shown) + " at " + std::to_string(columns) + " columns");
      PrintedCaptainOrder order{receipt(amount.value).bill, Json{{"name", "Mama Mboga"}},
                                Json::array({cakeLine(amount.value)}), "Wanjiru", kPaidAt};
      const std::string bytes = captainOrderEscPos(order, columns);
      expectInsidePaper(bytes, columns);
      const Lines lines = printedLines(bytes);
      EXPECT_TRUE(endsWith(lineStarting(lines, "1 X Harusi"), amount.shown)) << lineStarting(lines, "1 X Harusi");
    }
}

TEST(LargeAmountsTest, TheSalesReportPrintsEachAmountWholeAtEveryPaperWidth) {
  for (const auto& amount : kAmounts)
    for (int columns : kPaperWidths) {
      SCOPED_TRACE(std::string(amount.shown) + " at " + std::to_string(columns) + " columns");
      PrintedReport report;
      report.storeName = "Mama Mboga";
      report.openBillsCount = 3;
      report.openBillsTotal = amount.value;
      // The value belongs to the whole row, not to one piece: a count of 2 still prints the amount
      // undoubled.
      report.rows = {{"", "Harusi cake", 2, amount.value}};
      report.totalCount = 2;
      report.totalValue = amount.value;
      report.printedBy = "wanjiru@duka.ke";
      const std::string bytes = reportEscPos(report, columns);
      expectInsidePaper(bytes, columns);
      const Lines lines = printedLines(bytes);
      EXPECT_TRUE(endsWith(lineStarting(lines, "2 X Harusi"), amount.shown)) << lineStarting(lines, "2 X Harusi");
      // The spaces after the count tell the total row from the item row, which begins "2 X".
      EXPECT_TRUE(endsWith(lineStarting(lines, "2   "), amount.shown)) << "the total row";
      // The open bills' line, broken between words only.
      const auto open = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return startsWith(l, "*No of"); });
      ASSERT_NE(open, lines.end());
      std::string printed;
      // Starts at the found line itself, as the sentence begins there, unlike the payment below
      // its heading.
      for (auto l = open; l != lines.end() && !l->empty(); ++l) printed += *l + " ";
      EXPECT_EQ(words(printed), words("*No of open Bills still remaining is 3 a total of Ksh " + std::string(amount.shown)))
          << printed;
    }
}
