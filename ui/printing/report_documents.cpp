/*
 * Renders one PrintedReport in two forms: HTML for the print dialog and ESC/POS bytes for a
 * receipt printer. Both take the row text and the open bills sentence from the same helpers, and
 * print the totals as given in the report, without adding up the rows. Folder headings appear in
 * the HTML form alone.
 */
#include "ui/printing/report_documents.h"

#include "src/html/html_writer.h"
#include "ui/common/date_string.h"
#include "ui/common/number_format.h"
#include "ui/printing/amount_table.h"
#include "ui/printing/escpos_encoder.h"

#include <algorithm>

namespace vendrika::printing {

namespace {

std::string openBillsLine(const PrintedReport& r) {
  return "No of open Bills still remaining is " + std::to_string(r.openBillsCount) + " a total of Ksh " +
         util::formatMoney(r.openBillsTotal) + " ";
}

// A bold label and its text, which wraps at blanks beside the label: a date or the open bills'
// total is never split at the paper's edge.
void labelledLines(EscPosEncoder& out, const std::string& label, const std::string& text) {
  // The label takes exactly its own length and the text gets the rest: "from: " on 42 columns
  // leaves 36. The lower bound of 1 keeps the text column from vanishing on a paper narrower than
  // the label.
  const int width = static_cast<int>(label.size());
  out.table({{width, Align::left}, {std::max(1, out.columns() - width), Align::left}}, {{Cell(label, true), Cell(text)}});
}

std::string rowText(const PrintedReportRow& row) { return util::formatPlain(row.count) + " X " + row.label; }

}  // namespace

// Walks the path segment by segment and returns those not yet in `shown`, adding them to it. After
// "/Drinks/Sodas" has given Drinks at level 1 and Sodas at level 2, "/Drinks/Juice" gives only
// Juice at level 2. An empty path gives nothing.
std::vector<FolderHeading> newFolderHeadings(const std::string& folderPath, std::vector<FolderHeading>& shown) {
  std::vector<FolderHeading> headings;
  int level = 0;
  std::size_t at = folderPath.starts_with("/") ? 1 : 0;
  while (at < folderPath.size()) {
    std::size_t slash = folderPath.find('/', at);
    if (slash == std::string::npos) slash = folderPath.size();
    std::string segment = folderPath.substr(at, slash - at);
    at = slash + 1;
    // Skipped before the level is raised, so a doubled or trailing slash does not push later
    // segments deeper.
    if (segment.empty()) continue;
    ++level;
    const bool seen = std::any_of(shown.begin(), shown.end(),
                                  [&](const FolderHeading& h) { return h.level == level && h.text == segment; });
    if (seen) continue;
    shown.push_back({level, segment});
    headings.push_back({level, std::move(segment)});
  }
  return headings;
}

std::string reportHtml(const PrintedReport& r) {
  html::HtmlWriter out;
  out.el("div", {{"class", "print-document sales-report"}}, [&] {
    out.el("p", {{"class", "center"}}, [&] { out.el("b", {}, r.storeName); });
    out.el("p", {{"class", "center"}}, "|  Report  |");
    out.el("p", {}, [&] {
      out.el("b", {}, "From:");
      out.text(" " + util::dateString(r.fromMs));
    });
    out.el("p", {}, [&] {
      out.el("b", {}, "To:");
      out.text(" " + util::dateString(r.toMs));
    });
    out.el("p", {}, [&] {
      out.el("b", {}, "*");
      out.text(" " + openBillsLine(r));
    });
    out.el("div", {{"class", "report-rows columns columns-80-20"}}, [&] {
      out.el("b", {}, "QTY X Item");
      out.el("b", {{"class", "right"}}, "Amount");
      // Lives across all rows of this one report: a heading is written at the first row that needs
      // it and not repeated for the next row of the same folder.
      std::vector<FolderHeading> shown;
      for (const PrintedReportRow& row : r.rows) {
        if (r.folderHeadings)
          for (const FolderHeading& heading : newFolderHeadings(row.folder, shown))
            out.el("h" + std::to_string(std::clamp(heading.level + 2, 3, 6)), {{"class", "folder-heading whole-row"}},
                   heading.text);
        out.el("span", {}, rowText(row));
        out.el("span", {{"class", "right figure"}}, util::formatMoney(row.value));
      }
      out.el("b", {{"class", "report-total"}}, util::formatPlain(r.totalCount));
      out.el("b", {{"class", "report-total right figure"}}, util::formatMoney(r.totalValue));
    });
    out.el("p", {{"class", "small"}}, [&] {
      out.el("b", {}, "Printed by:");
      out.text(" " + r.printedBy);
    });
  });
  return out.take();
}

std::string reportEscPos(const PrintedReport& r, int columns) {
  EscPosEncoder out(columns);
  // Must come first, so that styles left over from an earlier ticket do not carry into this one.
  out.initialize();
  out.align(Align::center).bold(true).text(r.storeName).bold(false).newline();
  // Each style is switched off again after its text, since a printer mode stays on until it is
  // changed.
  out.invert(true).bold(true).text("| Report  |").bold(false).invert(false).newline();
  out.align(Align::left);
  labelledLines(out, "from: ", util::dateString(r.fromMs));
  labelledLines(out, "to: ", util::dateString(r.toMs));
  out.newline();
  labelledLines(out, "*", openBillsLine(r));
  out.newline();
  std::vector<AmountRow> rows;
  // Heading, items and total go into one list so that they are laid out as a single table.
  rows.push_back({Cell("QTY X Item", true), Cell("Amount", true)});
  for (const PrintedReportRow& row : r.rows) rows.push_back({Cell(rowText(row)), Cell(util::formatMoney(row.value))});
  rows.push_back({Cell(util::formatPlain(r.totalCount), true), Cell(util::formatMoney(r.totalValue), true)});
  amountTable(out, rows);
  out.newline(3);
  // The blank lines feed the last text past the cutter before the cut.
  out.text("printed by: " + r.printedBy).newline(5);
  out.cutPartial();
  return out.encode();
}

}  // namespace vendrika::printing
