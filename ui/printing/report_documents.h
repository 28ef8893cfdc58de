#pragma once
// The printed sales report of the dashboard's period: one row per series of the chosen grouping
// ("{count} X {label}" and its value), the total, and the open bills still remaining. HTML for
// the print dialog (items under their folder headings), ESC/POS for a receipt printer.
#include <cstdint>
#include <string>
#include <vector>

namespace vendrika::printing {

struct PrintedReportRow {
  std::string folder;  // the item's folder path ("/Drinks/Sodas"); "" outside the items grouping
  std::string label;
  double count = 0;
  double value = 0;
};

struct PrintedReport {
  std::string storeName;
  std::int64_t fromMs = 0;
  std::int64_t toMs = 0;
  int openBillsCount = 0;
  double openBillsTotal = 0;
  std::vector<PrintedReportRow> rows;  // in the order shown
  bool folderHeadings = false;         // the items grouping: rows grouped under folder headings
  double totalCount = 0;
  double totalValue = 0;
  std::string printedBy;  // the acting admin's e-mail
};

std::string reportHtml(const PrintedReport& report);
std::string reportEscPos(const PrintedReport& report, int columns);

// The headings shown before each row: for a folder path, each of its segments not shown yet at
// its depth (1 for the top folder), in order. `shown` keeps what was shown so far.
struct FolderHeading {
  int level;
  std::string text;
};
std::vector<FolderHeading> newFolderHeadings(const std::string& folderPath, std::vector<FolderHeading>& shown);

}  // namespace vendrika::printing
