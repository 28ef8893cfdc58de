#pragma once
// The period's raw data as a spreadsheet (.xlsx): the sheets "Bills", "Sold_Items", "payments",
// "change_and_tips", "Additional_income", "Extra_expenses" and "all_products". Built on the
// worker pool in constant memory (rows are streamed to a temporary file), from shared immutable
// records.
#include "ui/cloud/document_store.h"
#include "ui/common/record.h"

#include <string>
#include <vector>

namespace vendrika::report {

struct WorkbookInput {
  std::vector<cloud::DocumentData> bills;     // the bills of the viewer's scope, each with its own cart
  std::vector<cloud::DocumentData> incomes;   // with `id` (the document id) as first field
  std::vector<cloud::DocumentData> expenses;  // with `id` as first field
  std::vector<cloud::DocumentData> items;     // the store's items
  // A viewer without `readReports` gets no buying prices, costs or profits, and empty income
  // and expense sheets.
  bool readsReports = false;
};

// The file's bytes. Throws std::runtime_error when the file cannot be written.
std::string buildReportWorkbook(const WorkbookInput& input);

// "sales report from Mon May 06 2024 08:00:00 hrs toTue May 07 2024 07:59:59 .xlsx"
std::string reportFileName(std::int64_t fromMs, std::int64_t toMs);

}  // namespace vendrika::report
