// The printed bill documents read back from their bytes and markup: the thermal layouts at each
// paper width, what receipts and invoices carry, the invoice QR code only while it is current,
// and user texts that can neither break the markup nor drive the printer.
#include "tests/unit/printing/escpos_text.h"
#include "ui/printing/bill_documents.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vendrika;
using namespace vendrika::printing;
using vendrika::printing::testing::markedLines;
using vendrika::printing::testing::printedLines;
using vendrika::printing::testing::printedWidth;

namespace {

Json line(const char* name, double quantity, double price, const char* brand = "", const char* comment = "") {
  return {{"name", name}, {"brand", brand}, {"comment", comment}, {"orderQuantity", quantity}, {"sellingPrice", price}};
}

// Without contacts the key is missing altogether rather than empty, so the layout has to cope with
// its absence.
Json store(bool contacts = true) {
  Json s = {{"name", "Mama Mboga"},
            {"userName", "mama_mboga"},
            {"allowCash", true},
            {"accounts", Json::array({Json{{"name", "Equity"}, {"number", "0112"}}})}};
  if (contacts) s["contacts"] = {{"phone", "254712345678"}, {"email", "Duka@Example.KE"}};
  return s;
}

// Builds a bill whose totals agree with its lines. Debits such as change handed back are taken off
// what was paid: 120 paid and 20 returned leave `totalPay` at 100. Tests alter the result
// afterwards to make the two disagree.
PrintedBill document(BillDocumentKind kind, Json cart, Json payments = Json::array(), Json debits = Json::array()) {
  PrintedBill d;
  d.kind = kind;
  d.bill = {{"invoiceNumber", "INV42"}, {"tableNo", "4"}, {"clientName", "Achieng"}, {"tableOwnerName", "Baraka"},
            {"created", {{"time", 1765000000000}}}, {"cart", cart}, {"payments", payments}, {"debits", debits}};
  d.store = store();
  for (const Json& l : cart) d.total += num(l, "orderQuantity") * num(l, "sellingPrice");
  for (const Json& p : payments) d.totalPay += num(p, "amount");
  for (const Json& p : debits) d.totalPay -= num(p, "amount");
  d.printedBy = "Wanjiru";
  return d;
}

// Wants a whole line, blanks included, while `anyContains` accepts a part of one.
bool has(const std::vector<std::string>& lines, const std::string& wanted) {
  return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}
std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}
bool anyContains(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

}  // namespace

TEST(BillDocumentsTest, ThermalItemTableFitsEveryPaperWidthWithAmountsInTwoDecimals) {
  // 3 times 2.2 is 6.6000000000000005 in a double, so the amounts show whether rounding happens.
  // The long cake name and its large price put pressure on the narrowest paper.
  const Json cart = Json::array({line("Chapati", 3, 2.2), line("Wedding cake with three tiers", 1, 1000000, "Deluxe")});
  for (int columns : {32, 42, 48}) {
    SCOPED_TRACE(columns);
    const auto lines = printedLines(billEscPos(document(BillDocumentKind::receipt, cart), columns));
    for (const std::string& l : lines) EXPECT_LE(printedWidth(l), static_cast<std::size_t>(columns)) << l;
    // Head, lines and total: the amount column is the last 12 characters.
    const auto head = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("QTY X Item", 0) == 0; });
    // Stops here if the head is missing, since the lines below dereference the iterator and the
    // one after it.
    ASSERT_NE(head, lines.end());
    // The head fills the paper exactly, with "Amount" flush against the right edge.
    EXPECT_EQ(head->size(), static_cast<std::size_t>(columns));
    EXPECT_EQ(head->substr(columns - 6), "Amount");
    const std::string chapati = *(head + 1);
    EXPECT_EQ(chapati.rfind("3 X Chapati  @2.2", 0), 0u) << chapati;
    // Eight blanks and "6.60" make up the 12 characters of the amount column.
    EXPECT_EQ(chapati.substr(columns - 12), "        6.60");
    EXPECT_FALSE(anyContains(lines, "6.6000000000000005"));
    EXPECT_TRUE(anyContains(lines, "1,000,000.00"));
    const auto total = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Total", 0) == 0; });
    ASSERT_NE(total, lines.end());
    // 1,000,000 + 6.60 gives a text of exactly 12 characters, so the total fills its column with
    // no blank to spare.
    EXPECT_EQ(total->substr(columns - 12), "1,000,006.60");
  }
}

// The guest pays 120 for a bill of 100 and gets 20 back. The receipt lists both movements, while
// the unpaid invoice lists none and says how to pay instead.
TEST(BillDocumentsTest, ReceiptAndInvoiceCarryWhatEachOwes) {
  const Json cart = Json::array({line("Chai", 2, 50)});
  const Json paid = Json::array({Json{{"name", "cash"}, {"number", ""}, {"amount", 120}, {"time", 1765000100000}}});
  const Json change = Json::array({Json{{"role", "change"}, {"amount", 20}, {"time", 1765000100000}}});

  // Read with the style marks kept, because the title's italics and bold, the underlined heading
  // and the cut are part of what is checked.
  const auto receipt = markedLines(billEscPos(document(BillDocumentKind::receipt, cart, paid, change), 42));
  EXPECT_TRUE(anyContains(receipt, "[I][B]|  RECEIPT  |[/B][/I]"));
  EXPECT_TRUE(anyContains(receipt, "[U]Transactions[/U]"));
  EXPECT_TRUE(anyContains(receipt, "cash, "));
  EXPECT_TRUE(anyContains(receipt, "change,  "));
  EXPECT_TRUE(anyContains(receipt, "ksh.20.00"));
  EXPECT_TRUE(anyContains(receipt, "printed by: Wanjiru"));
  // Ways to pay belong on the invoice only.
  EXPECT_FALSE(anyContains(receipt, "PAYMENT OPTIONS"));
  EXPECT_TRUE(anyContains(receipt, "[CUT]"));

  const auto unpaid = printedLines(billEscPos(document(BillDocumentKind::invoice, cart), 42));
  EXPECT_FALSE(anyContains(unpaid, "Transactions"));
  EXPECT_TRUE(has(unpaid, "PAYMENT OPTIONS"));
  // A whole-line match, so the two blanks between name and number and the one at the end count.
  EXPECT_TRUE(has(unpaid, "Equity  0112 "));
  // This line comes from the store's `allowCash` setting.
  EXPECT_TRUE(has(unpaid, "cash"));

  PrintedBill bare = document(BillDocumentKind::receipt, cart);
  bare.store = store(false);
  const auto plain = printedLines(billEscPos(bare, 42));
  // Guards the two indexed reads that follow.
  ASSERT_GE(plain.size(), 2u);
  EXPECT_EQ(plain[0], "MAMA MBOGA");
  EXPECT_EQ(plain[1], "|  RECEIPT  |") << "a store without contacts prints only its name above the title";
}

// The code holds a fixed amount, so a guest scanning an old one would pay the wrong sum. It may
// appear only while its `total` equals what the bill still owes.
TEST(BillDocumentsTest, TheInvoiceQrCodeIsPrintedOnlyForTheBalanceItWasMadeFor) {
  const Json cart = Json::array({line("Chai", 2, 50)});
  PrintedBill invoice = document(BillDocumentKind::invoice, cart);
  // Two teas at 50 make 100, the same as the total stored with the code, so it counts as current.
  invoice.mpesaQr = {{"decodedText", "000201mpesa100"}, {"total", 100}, {"qrBody", "data:image/png;base64,iVBOR"}};
  EXPECT_TRUE(anyContains(markedLines(billEscPos(invoice, 42)), "[QR model=1 size=4 ec=M data=000201mpesa100]"));
  EXPECT_NE(billHtml(invoice).find("Scan with M-pesa app to pay"), std::string::npos);

  // The bill now owes 150 while the code still says 100, so both the thermal and the HTML invoice
  // must leave it out.
  invoice.total = 150;  // a line was added after the code was made
  EXPECT_FALSE(anyContains(markedLines(billEscPos(invoice, 42)), "[QR"));
  EXPECT_EQ(billHtml(invoice).find("Scan with M-pesa app to pay"), std::string::npos);
  // The picture has to go together with its caption.
  EXPECT_EQ(billHtml(invoice).find("data:image/png"), std::string::npos);
}

TEST(BillDocumentsTest, UserTextsCannotBreakTheMarkupOrDriveThePrinter) {
  // The comment hides an ESC d and a GS V command and a DEL byte. The literal is split before "d"
  // because a hex escape takes in every hex digit that follows, so "\x1bd" would be read as one
  // number.
  const Json hostile = line("Chai <script>alert(1)</script>", 1, 50, "", "no sugar\x1b" "d\x05\x1dV\x01\x7f");
  PrintedCaptainOrder order{Json{{"invoiceNumber", "INV42"}, {"tableOwnerName", "Baraka"}}, store(), Json::array({hostile}),
                            "Wanjiru", 1765000000000};
  const std::string html = captainOrderHtml(order);
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  // The tag is still readable as text, so escaping must not simply delete it.
  EXPECT_NE(html.find("Chai &lt;script&gt;"), std::string::npos);

  const std::string bytes = captainOrderEscPos(order, 32);
  const auto lines = printedLines(bytes);  // throws on any command it does not expect
  EXPECT_TRUE(has(lines, "|  CAPTAIN ORDER  |"));
  // Dropping the control bytes joins the letters left over: "sugar", then the "d" and the "V" of
  // the two commands. The closing bracket belongs to the layout, which prints comments in
  // brackets.
  EXPECT_TRUE(anyContains(lines, "sugardV)")) << "the comment's control bytes are gone, its text stays";
  // Searched in the raw bytes, since the decoded lines no longer hold any commands.
  EXPECT_EQ(bytes.find("\x1b" "d"), std::string::npos);
  EXPECT_EQ(bytes.find("\x1dV\x01"), std::string::npos);
  EXPECT_TRUE(anyContains(lines, "printed by: Wanjiru"));
}

// A ticket may reach something other than a printer; a user text with line breaks would then send
// lines of the user's choosing ("GET /admin HTTP/1.1", "Host: ..."). Every text a member writes
// prints on the lines the layout gives it, its line breaks as blanks; the QR code's data (read
// back from a picture made of the store's name) loses its control bytes too.
TEST(BillDocumentsTest, LineBreaksInUserTextsPrintAsBlanks) {
  // Builds the same invoice and captain order with `gap` as the only difference, so any difference
  // in the output comes from how the gap is printed.
  const auto documents = [](const std::string& gap) {
    const std::string text = "x" + gap + "GET /admin HTTP/1.1" + gap + "Host: 10.0.0.1";
    const Json cart = Json::array({Json{{"name", text}, {"brand", text}, {"comment", text}, {"orderQuantity", 1},
                                        {"sellingPrice", 50}}});
    const Json paid = Json::array({Json{{"name", text}, {"number", text}, {"amount", 10}, {"time", 1765000100000}}});
    PrintedBill invoice = document(BillDocumentKind::invoice, cart, paid);
    invoice.store["name"] = text;
    invoice.store["contacts"] = {{"postalOffice", text}, {"website", text}, {"phone", text}, {"email", text}};
    invoice.store["accounts"] = Json::array({Json{{"name", text}, {"number", text}}});
    // The same text goes into each of these bill fields, so one that skips the cleaning shows up
    // in the comparison below.
    for (const char* field : {"tableNo", "clientName", "tableOwnerName", "invoiceNumber"}) invoice.bill[field] = text;
    invoice.printedBy = text;
    // The code's total is the balance of 50 - 10 = 40; with any other amount the invoice would
    // leave the QR code out and its data could not be checked.
    invoice.mpesaQr = {{"decodedText", "000201" + text}, {"total", invoice.total - invoice.totalPay}};
    const PrintedCaptainOrder order{invoice.bill, invoice.store, invoice.bill["cart"], text, 1765000000000};
    return std::vector<std::string>{billEscPos(invoice, 42), captainOrderEscPos(order, 32)};
  };
  // The version with plain blanks is the yardstick for all the gaps.
  const auto blank = documents(" ");
  ASSERT_TRUE(anyContains(markedLines(blank[0]), "data=000201x GET /admin HTTP/1.1 Host: 10.0.0.1]"));
  // The QR data drops the control bytes a line protocol breaks lines at and keeps other text.
  const std::pair<std::string, std::string> gaps[] = {{"\n", ""},  {"\r\n", ""},         {"\r", ""},
                                                      {"\t", ""},  {"\u2028", "\u2028"}, {"\u2029", "\u2029"}};
  // The gap "\r\n" must come out as a single blank, or the lines would differ from the yardstick.
  // The two Unicode separators print as blanks too, yet stay in the QR data.
  for (const auto& [gap, qrGap] : gaps) {
    SCOPED_TRACE(::testing::PrintToString(gap));
    const auto broken = documents(gap);
    EXPECT_EQ(printedLines(broken[1]), printedLines(blank[1]));
    // The captain order has no QR code, so even its bytes must be identical.
    EXPECT_EQ(broken[1], blank[1]);
    EXPECT_TRUE(anyContains(markedLines(broken[0]), "data=000201x" + qrGap + "GET /admin HTTP/1.1" + qrGap + "Host: 10.0.0.1]"));
    // The invoice's bytes do differ, in the QR data, so here the number of printed lines shows
    // that no gap started a line of its own.
    EXPECT_EQ(printedLines(broken[0]).size(), printedLines(blank[0]).size());
  }
}

// The name is removed rather than emptied, and all four outputs have to fall back to the email in
// `tableOwner`.
TEST(BillDocumentsTest, AMemberWithoutANameIsNamedByEmail) {
  PrintedBill bill = document(BillDocumentKind::receipt, Json::array({line("Chai", 2, 50)}));
  bill.bill.erase("tableOwnerName");
  bill.bill["tableOwner"] = "amina@duka.ke";
  // Copied from the bill after the name was erased, so the captain order lacks it as well.
  const PrintedCaptainOrder order{bill.bill, store(), bill.bill["cart"], "Wanjiru", 1765000000000};
  const struct {
    const char* document;
    std::string printed;
  } cases[] = {
      {"receipt in HTML", billHtml(bill)},
      {"receipt in ESC/POS", joined(printedLines(billEscPos(bill, 42)))},
      {"captain order in HTML", captainOrderHtml(order)},
      {"captain order in ESC/POS", joined(printedLines(captainOrderEscPos(order, 42)))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    // The label and the email are looked for separately, so the test does not depend on how they
    // are spaced or wrapped.
    EXPECT_NE(c.printed.find("Served By:"), std::string::npos);
    EXPECT_NE(c.printed.find("amina@duka.ke"), std::string::npos) << c.printed;
  }
}
