#pragma once
// Writes rows of cells (flattenArrayOfJson, spreadsheet_rows.h) as the bytes of an .xlsx
// workbook: the inventory download and the sales report. Its time and disk use grow with the
// rows: run it on the worker pool, never on the event thread.
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ui/common/record.h"

namespace vendrika::util {

class SpreadsheetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct WorkbookSheet {
  std::string name;  // 1 to 31 characters, none of []:*?/\, not begun or ended by ', unique
  Json rows;         // a list of rows, each a list of cells
};

// Excel's limit on the text of one cell, in UTF-16 units.
constexpr std::size_t kMaxCellCharacters = 32767;

// The bytes of an .xlsx workbook holding `sheets` in this order. Cells are values, never
// formulas ("=1+1" is text): a number is a number, text is text (cut at kMaxCellCharacters),
// true and false are text, a list or record is its readable text (readableText, never JSON),
// null and empty text leave the cell empty. The file is made in a private temporary folder, removed on every path. Throws
// SpreadsheetError for no sheets, a bad sheet name, rows that are not lists, more rows or
// columns than a sheet holds, and when the file cannot be made.
std::string spreadsheetFile(const std::vector<WorkbookSheet>& sheets);

// Writes a workbook sheet by sheet and row by row, for workbooks too large to hold as rows of
// cells. With `constantMemory` only the current row is held (the rest goes to private scratch
// files), so a row is finished once the next one begins; text is then written in each cell
// rather than in a table shared by the workbook. Cells are written as spreadsheetFile writes
// them. Throws SpreadsheetError as spreadsheetFile does; the scratch files go on every path.
class SpreadsheetWriter {
 public:
  explicit SpreadsheetWriter(bool constantMemory);
  ~SpreadsheetWriter();
  SpreadsheetWriter(const SpreadsheetWriter&) = delete;
  SpreadsheetWriter& operator=(const SpreadsheetWriter&) = delete;

  // Starts a sheet; the rows that follow go to it, from its first row.
  void addSheet(const std::string& name);
  // A cell of the current row of the current sheet.
  void writeCell(std::size_t column, const Json& cell);
  void writeNumber(std::size_t column, double value);
  void writeText(std::size_t column, std::string_view text);
  // The next cells go to the row below.
  void endRow();
  // The bytes of the workbook; the writer takes nothing more afterwards.
  std::string finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vendrika::util
