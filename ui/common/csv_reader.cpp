/*
 * Turns comma-separated text into rows, and rows into records keyed by the header. readCsv checks
 * the encoding, then has a RowParser read row after row; the byte index and line number are passed
 * by reference, so each call resumes where the last one stopped. csvRecords works on the finished
 * rows and takes the first as the header. Unreadable text raises CsvError with its line.
 */
#include "ui/common/csv_reader.h"

#include <algorithm>

#include "ui/common/plain_text.h"

namespace vendrika::util {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Steps over the line break at `i` (CRLF, LF or CR) and returns the index after it.
std::size_t skipLineBreak(std::string_view text, std::size_t i) {
  // CRLF is one break; stepping over the CR alone would count its line twice.
  if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') return i + 2;
  return i + 1;
}

// The line that byte `offset` of `text` lies on, counting line breaks the way rows end.
std::size_t lineAt(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset;) {
    if (text[i] == '\r' || text[i] == '\n') {
      i = skipLineBreak(text, i);
      ++line;
    } else {
      ++i;
    }
  }
  return line;
}

// Reads one row from `i`; leaves `i` after its line break and `line` on the next row's line.
class RowParser {
 public:
  explicit RowParser(std::string_view text) : text_(text) {}

  CsvRow row(std::size_t& i, std::size_t& line) {
    CsvRow row{line, {}};
    while (true) {
      row.cells.push_back(cell(i, line));
      // A cell ends at a comma, a line break or the end of the text, so past the next two tests
      // only a break remains. A last row without a line break finishes here.
      if (i >= text_.size()) return row;
      if (text_[i] == ',') {
        // A comma always opens another cell: "a," at the end of the text gives "a" and an empty
        // cell.
        ++i;
        continue;
      }
      i = skipLineBreak(text_, i);
      ++line;
      return row;
    }
  }

 private:
  std::string cell(std::size_t& i, std::size_t& line) {
    std::string cell;
    // Looks past blanks without moving i, so an unquoted cell keeps its leading blanks.
    std::size_t start = i;
    while (start < text_.size() && isBlank(text_[start])) ++start;
    if (start < text_.size() && text_[start] == '"') {
      i = quoted(start + 1, line, cell);
    }
    // After a quoted cell this collects what follows the closing quote: "ab"c reads as abc.
    const std::size_t end = std::min(text_.find_first_of(",\r\n", i), text_.size());
    cell.append(text_.substr(i, end - i));
    i = end;
    return cell;
  }

  // Appends the content of a quoted cell whose text begins at `i`; returns the index after the
  // closing quote.
  std::size_t quoted(std::size_t i, std::size_t& line, std::string& cell) {
    // Breaks inside the cell move line on, so the opening line is kept for the error.
    const std::size_t openedOn = line;
    while (i < text_.size()) {
      const char c = text_[i];
      if (c == '"') {
        if (i + 1 < text_.size() && text_[i + 1] == '"') {
          cell += '"';
          i += 2;
          continue;
        }
        return i + 1;
      }
      if (c == '\r' || c == '\n') {
        const std::size_t next = skipLineBreak(text_, i);
        cell.append(text_.substr(i, next - i));
        i = next;
        ++line;
        continue;
      }
      cell += c;
      ++i;
    }
    throw CsvError(openedOn, "a quoted cell is never closed");
  }

  // Not owned: the text must outlive the parser.
  std::string_view text_;
};

// A row of only commas has several cells and is not blank here; after the header, csvRecords drops
// it for having no fields.
bool isBlankRow(const CsvRow& row) { return row.cells.size() == 1 && trim(row.cells[0]).empty(); }

}  // namespace

CsvError::CsvError(std::size_t line, const std::string& problem)
    : std::runtime_error("line " + std::to_string(line) + ": " + problem), line_(line) {}

std::vector<CsvRow> readCsv(std::string_view text, std::size_t maxRows) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  if (const std::size_t valid = validUtf8Length(text); valid < text.size()) {
    throw CsvError(lineAt(text, valid), "the text is not UTF-8 (save the file as CSV UTF-8)");
  }
  std::vector<CsvRow> rows;
  RowParser parser(text);
  std::size_t i = 0;
  std::size_t line = 1;
  // Blank rows are not stored, so they do not count towards maxRows.
  while (i < text.size() && rows.size() < maxRows) {
    CsvRow row = parser.row(i, line);
    if (!isBlankRow(row)) rows.push_back(std::move(row));
  }
  return rows;
}

CsvTable csvRecords(const std::vector<CsvRow>& rows) {
  CsvTable table;
  if (rows.empty()) return table;
  std::vector<std::string> names;
  for (const std::string& cell : rows[0].cells) {
    // names keeps a slot for unnamed and repeated columns too, so that its index matches the
    // cell's position; table.columns holds the distinct names.
    names.emplace_back(trim(cell));
    const std::string& name = names.back();
    if (!name.empty() && std::find(table.columns.begin(), table.columns.end(), name) == table.columns.end()) {
      table.columns.push_back(name);
    }
  }
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const CsvRow& row = rows[r];
    Json fields = Json::object();
    for (std::size_t k = 0; k < std::min(row.cells.size(), names.size()); ++k) {
      if (names[k].empty()) continue;
      const std::string_view value = trim(row.cells[k]);
      if (value.empty()) {
        // Under a repeated name the later cell wins even when empty, so the earlier value is
        // removed.
        fields.erase(names[k]);
      } else {
        fields[names[k]] = std::string(value);
      }
    }
    if (!fields.empty()) table.records.push_back({row.line, std::move(fields)});
  }
  return table;
}

}  // namespace vendrika::util
