#pragma once
// Reads comma-separated text (RFC 4180) into rows of cells, and a table whose first row names its
// columns into records by column name. Files come from users: every row keeps the line it started
// on, so a caller can say which line of the file it refuses.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ui/common/record.h"

namespace vendrika::util {

// Text that cannot be read; what() begins with the line ("line 4: ...").
class CsvError : public std::runtime_error {
 public:
  CsvError(std::size_t line, const std::string& problem);
  std::size_t line() const { return line_; }

 private:
  std::size_t line_;
};

struct CsvRow {
  std::size_t line = 0;            // 1-based line of the text where the row starts
  std::vector<std::string> cells;  // as written, quotes taken off and "" read as one quote
};

// The rows of UTF-8 comma-separated text. A cell in double quotes may hold commas, line breaks
// and doubled quotes (""); blanks before an opening quote are ignored and text after the closing
// quote is kept as written; a quote inside an unquoted cell is an ordinary character. Rows end at
// CRLF, LF or a bare CR. A byte-order mark at the start is skipped and lines holding nothing but
// blanks are not rows. Throws CsvError for text that is not UTF-8 and for a quoted cell that is
// never closed. Reading stops after `maxRows` rows: a caller that refuses longer text never holds
// more of it than that.
std::vector<CsvRow> readCsv(std::string_view text, std::size_t maxRows = SIZE_MAX);

struct CsvRecord {
  std::size_t line = 0;
  Json fields;  // column name -> cell text (trimmed), in column order; empty cells left out
};

struct CsvTable {
  std::vector<std::string> columns;  // names of the header row, trimmed, each once, in order
  std::vector<CsvRecord> records;
};

// The first row names the columns and every later row becomes one record of its cells by name.
// Names and cells are trimmed of blanks, which padded files add. A column without a name and the
// cells past the last column are left out; a name given twice keeps the later cell; a row whose
// cells are all empty is not a record. No rows give an empty table.
CsvTable csvRecords(const std::vector<CsvRow>& rows);

}  // namespace vendrika::util
