/*
 * Turns a bill or a captain order into either an HTML document or the ESC/POS bytes of a thermal
 * ticket. Both forms read the JSON records through the same small helpers, so a change to a name,
 * price or served-by text shows in both. Line amounts are worked out here, whereas the bill's
 * total and the sum paid arrive ready in the input. On the ticket side the encoder keeps its
 * modes: alignment, bold and the like stay on until switched off, so the order of calls matters.
 */
#include "ui/printing/bill_documents.h"

#include "src/html/html_writer.h"
#include "ui/common/date_string.h"
#include "ui/common/money.h"
#include "ui/common/number_format.h"
#include "ui/printing/amount_table.h"
#include "ui/printing/escpos_encoder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace vendrika::printing {

namespace {

using html::HtmlWriter;

// Lets callers loop over a field without checking it: anything that is not an array counts as
// empty. The fallback is static because a reference is returned, and a local array would be gone
// by then.
const Json& list(const Json& record, std::string_view name) {
  static const Json empty = Json::array();
  const Json& value = field(record, name);
  return value.is_array() ? value : empty;
}

std::string upper(std::string value) {
  // The unsigned char parameter is needed because toupper is undefined for negative values, which
  // a plain char can hold for bytes above 127. The text is changed byte by byte, not by whole
  // UTF-8 characters.
  std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return std::toupper(c); });
  return value;
}
std::string lower(std::string value) {
  std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return std::tolower(c); });
  return value;
}

// The creation date of the bill, day first as Kenyan dates are written: "16/12/2026".
std::string billDate(const Json& bill) {
  const Json& created = field(bill, "created");
  // The creation moment is either an object with the milliseconds under "time" or the bare
  // milliseconds; both lead to the same date.
  const auto ms = static_cast<std::int64_t>(num(created.is_object() ? field(created, "time") : created));
  const std::tm t = util::localTime(ms);
  char out[40];
  // tm_mon counts from 0 and tm_year from 1900, so 11 and 126 print as 12 and 2026. Days and
  // months get no leading zero.
  std::snprintf(out, sizeof out, "%d/%d/%d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
  return out;
}

std::string moment(const Json& record) {
  return util::mediumDateTime(static_cast<std::int64_t>(num(record, "time")));
}

// "cash, 2547... Jun 15, 2026, 9:03:01 AM ksh.200.00"
std::string paymentText(const Json& payment) {
  return text(payment, "name") + ", " + text(payment, "number") + " " + moment(payment) + " ksh." +
         util::formatMoney(num(payment, "amount"));
}
std::string debitText(const Json& debit) {
  return text(debit, "role") + ",  " + moment(debit) + " ksh." + util::formatMoney(num(debit, "amount"));
}

// Payments and account payments as the bill keeps them, then the money paid back.
std::vector<std::string> transactionLines(const Json& bill) {
  // This order is the printed order on both page and ticket; nothing is sorted by time.
  std::vector<std::string> lines;
  for (const Json& payment : list(bill, "payments")) lines.push_back(paymentText(payment));
  for (const Json& payment : list(bill, "accounts")) lines.push_back(paymentText(payment));
  for (const Json& debit : list(bill, "debits")) lines.push_back(debitText(debit));
  return lines;
}

double quantity(const Json& line) { return num(line, "orderQuantity"); }
double price(const Json& line) { return num(line, "sellingPrice"); }
// Worked out afresh from the line, for example 3 at 150 gives 450. The printed total is not the
// sum of these but the figure handed in with the document.
double lineAmount(const Json& line) { return quantity(line) * price(line); }

std::string nameAndBrand(const Json& line) {
  std::string name = text(line, "name");
  // The test keeps a line without a brand from ending in a stray space.
  if (!text(line, "brand").empty()) name += " " + text(line, "brand");
  return name;
}

// Who serves the bill: the owner's name, or the owner's e-mail for a member who set no name.
std::string servedBy(const Json& bill) {
  const std::string name = text(bill, "tableOwnerName");
  return name.empty() ? text(bill, "tableOwner") : name;
}

std::string atPrice(const Json& line) { return "@" + util::formatPlain(price(line)); }

// ---- HTML ----

void centred(HtmlWriter& out, std::string_view content, bool bold = false) {
  out.el("p", {{"class", "center"}}, [&] {
    if (bold)
      out.el("b", {}, content);
    else
      out.text(content);
  });
}

void labelled(HtmlWriter& out, std::string_view label, std::string_view value, const char* cls = "") {
  out.el("p", {{"class", cls}}, [&] {
    out.el("b", {}, label);
    out.text(" ");
    out.text(value);
  });
}

void storeBlockHtml(HtmlWriter& out, const Json& store) {
  out.el("p", {{"class", "center"}, {"style", "margin-top:6mm"}}, [&] { out.el("b", {}, upper(text(store, "name"))); });
  const Json& contacts = field(store, "contacts");
  // Each contact prints only when it is set, so a store with few contacts leaves no blank lines.
  if (const std::string v = text(contacts, "postalOffice"); !v.empty()) centred(out, upper(v), true);
  if (const std::string v = text(contacts, "website"); !v.empty()) centred(out, lower(v), true);
  // The plus sign is added here, so the phone number has to be stored without one.
  if (const std::string v = text(contacts, "phone"); !v.empty()) centred(out, "+" + v, true);
  if (const std::string v = text(contacts, "email"); !v.empty()) centred(out, lower(v), true);
}

void dottedRule(HtmlWriter& out) { out.el("div", {{"class", "dotted"}, {"style", "margin:1mm 0"}}); }

}  // namespace

std::string documentTitle(BillDocumentKind kind) { return kind == BillDocumentKind::receipt ? "RECEIPT" : "INVOICE"; }

// Decides for page and ticket alike whether the payment code may be shown: only on an invoice,
// only when the code has its text, and only while its amount equals what is still owed.
bool qrIsCurrent(const PrintedBill& document) {
  const Json& qr = document.mpesaQr;
  if (document.kind != BillDocumentKind::invoice || text(qr, "decodedText").empty()) return false;
  // With a total of 1000 and 400 paid, a code made for 600 matches. Once another 100 is paid, 500
  // is owed and the same code is no longer printed.
  return sameMoney(num(qr, "total"), document.total - document.totalPay);
}

// Builds the page from top to bottom, with nested lambdas giving the nesting of the elements. The
// store's block comes first, then the bill's number and date, its lines and total, the
// transactions, the ways to pay on an invoice, and the footer.
std::string billHtml(const PrintedBill& d) {
  HtmlWriter out;
  const Json& bill = d.bill;
  const std::string title = documentTitle(d.kind);
  out.el("div", {{"class", "print-document bill-document"}}, [&] {
    storeBlockHtml(out, d.store);
    centred(out, "|  " + title + "  |");
    out.el("p", {{"class", "center"}, {"style", "margin-bottom:1mm"}}, [&] {
      out.el("b", {}, "S/N:");
      out.text(text(bill, "invoiceNumber"));
    });
    dottedRule(out);
    if (!text(bill, "tableNo").empty())
      out.el("p", {{"class", "center"}}, [&] {
        out.el("b", {}, "Table:");
        out.text(text(bill, "tableNo"));
      });
    labelled(out, "Date:", billDate(bill));
    labelled(out, "Name:", text(bill, "clientName"));
    out.el("div", {{"class", "dotted columns columns-60-40"}, {"style", "margin-top:2mm"}}, [&] {
      out.el("b", {}, " ITEM ");
      out.el("b", {{"class", "right"}}, "QTY   AMT");
    });
    // The cells are written flat, three spans for each cart line and no element around a line. The
    // number of spans must stay in step with the three widths in the class name. In the heading
    // above, one cell of 40 stands over the 10 and the 30.
    out.el("div", {{"class", "bill-lines columns columns-60-10-30"}}, [&] {
      for (const Json& line : list(bill, "cart")) {
        out.el("span", {{"style", "padding:1mm"}}, nameAndBrand(line) + "  " + atPrice(line));
        out.el("span", {{"class", "right figure"}, {"style", "padding:1mm"}}, util::formatPlain(quantity(line)));
        out.el("span", {{"class", "right figure"}, {"style", "padding:1mm"}}, util::formatMoney(lineAmount(line)));
      }
    });
    out.el("div", {{"class", "dotted bill-total columns columns-60-40"}}, [&] {
      out.el("b", {{"class", "right"}}, "Total");
      out.el("b", {{"class", "right figure"}}, util::formatMoney(d.total));
    });
    dottedRule(out);
    // The heading depends on the sum paid, while the lines below depend on the bill's own lists;
    // the two are decided separately.
    if (d.totalPay > 0) centred(out, "Transactions", true);
    for (const std::string& line : transactionLines(bill)) {
      out.el("span", {{"class", "small transaction"}}, line);
      out.el("br");
    }
    // A receipt skips this whole block, as ways to pay matter only while the bill is an invoice.
    if (d.kind == BillDocumentKind::invoice) {
      centred(out, "Payment Options", true);
      out.el("p", {{"class", "payment-options"}, {"style", "padding-left:8mm"}}, [&] {
        for (const Json& account : list(d.store, "accounts")) {
          out.text(text(account, "name") + ":  " + text(account, "number"));
          out.el("br");
        }
        if (flag(d.store, "allowCash")) out.text("Cash");
      });
      if (qrIsCurrent(d)) {
        centred(out, "Scan with M-pesa app to pay", true);
        out.el("br");
        // The page shows the ready picture in qrBody, whereas the ticket has its code made from
        // decodedText.
        out.el("img", {{"class", "qr"}, {"src", text(d.mpesaQr, "qrBody")}, {"alt", "M-Pesa QR code"}});
      }
    }
    out.el("div", {{"class", "dotted center"}, {"style", "padding:1mm 0"}}, [&] {
      if (!d.storePageUrl.empty()) out.text(d.storePageUrl);
      out.el("br");
      out.text("Served By: " + servedBy(bill));
    });
    const std::string footer = text(d.store, "receiptFooter");
    // A store without a footer text of its own gets the standard thanks.
    centred(out, footer.empty() ? "THANK YOU" : footer);
  });
  return out.take();
}

namespace {

// One flag sets both cells, so a row such as the total is bold across its full width.
AmountRow itemRow(std::string description, double amount, bool bold = false) {
  return {Cell(std::move(description), bold), Cell(util::formatMoney(amount), bold)};
}

// No space is put between label and value, unlike in the HTML helper, so a label that wants one
// carries it at its end, as "Name: " does.
void labelledEscPos(EscPosEncoder& out, const std::string& label, const std::string& value) {
  out.bold(true).text(label).bold(false).text(value).newline();
}

}  // namespace

// Writes the same bill as a stream of printer commands. The columns are the paper width in
// characters; they are given to the encoder once, and amountTable reads them back from there.
std::string billEscPos(const PrintedBill& d, int columns) {
  const Json& bill = d.bill;
  EscPosEncoder out(columns);
  // Resets the printer first, so modes left on by an earlier job do not carry over into this
  // ticket.
  out.initialize();
  out.align(Align::left).bold(true).text(upper(text(d.store, "name"))).bold(false).newline();
  const Json& contacts = field(d.store, "contacts");
  // Bold stays on across all the contact lines and is switched off once after them.
  out.bold(true);
  if (const std::string v = text(contacts, "postalOffice"); !v.empty()) out.text(upper(v)).newline();
  if (const std::string v = text(contacts, "website"); !v.empty()) out.text(lower(v)).newline();
  if (const std::string v = text(contacts, "phone"); !v.empty()) out.text("+ " + v).newline();
  if (const std::string v = text(contacts, "email"); !v.empty()) out.text(lower(v)).newline();
  out.bold(false);
  out.align(Align::center).invert(true).bold(true).text("|  " + documentTitle(d.kind) + "  |");
  // Both modes end before the newline, so they cover the title alone.
  out.bold(false).invert(false).newline();
  out.align(Align::left);
  labelledEscPos(out, "S/N:", text(bill, "invoiceNumber"));
  out.newline();
  out.text("Date:" + billDate(bill)).newline().newline();
  if (!text(bill, "tableNo").empty()) labelledEscPos(out, "Table: ", text(bill, "tableNo"));
  if (!text(bill, "clientName").empty()) {
    labelledEscPos(out, "Name: ", text(bill, "clientName"));
    out.newline();
  }
  // Rows are gathered before printing because the amount column is as wide as its widest figure,
  // and the total has to be among them to line up. A total of 11,250,000.00 takes 13 characters,
  // which on 48 columns leaves 48 - 2 - 13 = 33 for the description.
  std::vector<AmountRow> rows;
  rows.push_back({Cell("QTY X Item", true), Cell("Amount", true)});
  for (const Json& line : list(bill, "cart"))
    rows.push_back(itemRow(util::formatPlain(quantity(line)) + " X " + nameAndBrand(line) + "  " + atPrice(line),
                           lineAmount(line)));
  rows.push_back(itemRow("Total", d.total, true));
  amountTable(out, rows);
  if (d.totalPay > 0) out.align(Align::center).underline(true).text("Transactions").underline(false).newline();
  out.align(Align::left);
  for (const std::string& line : transactionLines(bill)) out.paragraph(line);
  if (d.kind == BillDocumentKind::invoice) {
    // Centring holds for the heading only; the accounts below start at the left edge again.
    out.align(Align::center).text("PAYMENT OPTIONS").newline().align(Align::left);
    for (const Json& account : list(d.store, "accounts"))
      out.text(text(account, "name") + "  " + text(account, "number") + " ").newline();
    if (flag(d.store, "allowCash")) out.text("cash").newline();
    if (qrIsCurrent(d)) {
      out.align(Align::center).qrcode(text(d.mpesaQr, "decodedText"), 1, 4, 'M').newline();
      // Without this, the closing lines after the code would print centred.
      out.align(Align::left);
    }
  }
  out.newline(2);
  out.small(true).text("Served By: " + servedBy(bill)).newline();
  out.text("printed by: " + d.printedBy).newline();
  // The empty lines move the last text on past the cutter before the paper is cut, and small print
  // is switched off first.
  out.small(false).newline(2).cutPartial();
  return out.encode();
}

// Prints the lines of the order itself, not the bill's cart, so an order can hold just part of a
// bill. The bill supplies the number, table, client and who serves.
std::string captainOrderHtml(const PrintedCaptainOrder& order) {
  HtmlWriter out;
  const Json& bill = order.bill;
  out.el("div", {{"class", "print-document captain-order"}}, [&] {
    centred(out, text(order.store, "name"), true);
    centred(out, "|  CAPTAIN ORDER  |");
    out.el("p", {{"class", "center"}}, [&] {
      out.el("b", {}, "S/N:");
      out.text(text(bill, "invoiceNumber"));
    });
    if (!text(bill, "tableNo").empty())
      out.el("p", {{"class", "center"}}, [&] {
        out.el("b", {}, "Table:");
        out.text(text(bill, "tableNo"));
      });
    if (!text(bill, "clientName").empty())
      out.el("p", {{"class", "center"}}, [&] {
        out.el("b", {}, "Name:");
        out.text(text(bill, "clientName"));
      });
    out.el("div", {{"class", "order-lines columns columns-80-20"}}, [&] {
      out.el("b", {{"style", "padding:3px"}}, "QTY X Item");
      out.el("b", {{"class", "right"}, {"style", "padding:3px"}}, "Amount");
      // The conditional yields a temporary array that the loop keeps alive until it ends. Lines
      // that are not an array give a table with headings only.
      for (const Json& line : order.lines.is_array() ? order.lines : Json::array()) {
        out.el("span", {{"style", "padding:3px"}},
               util::formatPlain(quantity(line)) + " X " + nameAndBrand(line) + " " + atPrice(line));
        out.el("span", {{"class", "right figure"}, {"style", "padding:3px"}}, util::formatMoney(lineAmount(line)));
      }
    });
    out.el("p", {{"class", "small"}}, [&] {
      out.el("b", {}, "Order Time:");
      out.text(" " + util::mediumDateTime(order.orderTime));
      out.el("br");
      out.el("b", {}, "Served By:");
      out.text(" " + servedBy(bill));
      out.el("br");
      out.el("b", {}, "printed by::");
      out.text(" " + order.printedBy);
      out.el("br");
    });
  });
  return out.take();
}

// The ticket form of the captain order. It follows the layout of the bill's ticket but has no
// total, transactions or ways to pay.
std::string captainOrderEscPos(const PrintedCaptainOrder& order, int columns) {
  const Json& bill = order.bill;
  EscPosEncoder out(columns);
  out.initialize();
  out.align(Align::center).bold(true).text(upper(text(order.store, "name"))).bold(false).newline();
  out.invert(true).bold(true).text("|  CAPTAIN ORDER  |").bold(false).invert(false).newline();
  out.align(Align::left);
  labelledEscPos(out, "S/N: ", text(bill, "invoiceNumber"));
  out.newline();
  if (!text(bill, "tableNo").empty()) labelledEscPos(out, "table: ", text(bill, "tableNo"));
  if (!text(bill, "clientName").empty()) {
    labelledEscPos(out, "Name: ", text(bill, "clientName"));
    out.newline();
  }
  std::vector<AmountRow> rows;
  rows.push_back({Cell("QTY X Item", true), Cell("Amount", true)});
  for (const Json& line : order.lines.is_array() ? order.lines : Json::array()) {
    std::string description = util::formatPlain(quantity(line)) + " X " + nameAndBrand(line);
    // The line's comment goes in brackets between name and price, as in "2 X Tea (no sugar) @50",
    // and wraps with the description inside its column.
    if (!text(line, "comment").empty()) description += " (" + text(line, "comment") + ")";
    rows.push_back(itemRow(description + " " + atPrice(line), lineAmount(line)));
  }
  amountTable(out, rows);
  out.newline();
  out.small(true).align(Align::left);
  // The time comes from the order, not from the creation date of the bill, and the underline ends
  // before the newline.
  out.underline(true).text("Order Time: " + util::mediumDateTime(order.orderTime)).underline(false).newline();
  out.text("Served By: " + servedBy(bill)).newline();
  out.text("printed by: " + order.printedBy).newline();
  // Feeds more paper than the bill's ticket does, four lines against two, before the cut.
  out.small(false).newline(4).cutPartial();
  return out.encode();
}

}  // namespace vendrika::printing
