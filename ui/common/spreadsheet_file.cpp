#include "ui/common/spreadsheet_file.h"

#include <stdlib.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace vendrika::util {

namespace {

namespace fs = std::filesystem;

// A folder only this process can enter (mkdtemp makes it 0700), removed with all it holds.
class PrivateFolder {
 public:
  PrivateFolder() {
    std::string pattern = (fs::temp_directory_path() / "vendrika-xlsx-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      throw SpreadsheetError(std::string("cannot make a temporary folder: ") + std::strerror(errno));
    }
    path_ = pattern;
  }
  ~PrivateFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct CloseWorkbook {
  void operator()(lxw_workbook* book) const { workbook_close(book); }
};
using Workbook = std::unique_ptr<lxw_workbook, CloseWorkbook>;

void check(lxw_error error, const std::string& what) {
  if (error != LXW_NO_ERROR) throw SpreadsheetError(what + ": " + lxw_strerror(error));
}

std::size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Excel reads "_xHHHH_" in a cell's text as an escaped character: such an underscore is written
// as the escape of "_" itself so the text reads back as it was.
bool startsEscapeLookalike(std::string_view text, std::size_t i) {
  if (text.size() - i < 7 || text[i] != '_' || text[i + 1] != 'x' || text[i + 6] != '_') return false;
  for (std::size_t k = i + 2; k < i + 6; ++k)
    if (!isHexDigit(text[k])) return false;
  return true;
}

// The text of a cell as written, no longer than Excel allows: whole characters up to
// kMaxCellCharacters UTF-16 units, each escape counted whole (the writer counts it by its
// characters).
std::string cellText(std::string_view text) {
  constexpr std::string_view kEscapedUnderscore = "_x005F_";
  std::string out;
  out.reserve(std::min(text.size(), kMaxCellCharacters));
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (startsEscapeLookalike(text, i)) {
      if (units + kEscapedUnderscore.size() > kMaxCellCharacters) break;
      out += kEscapedUnderscore;
      units += kEscapedUnderscore.size();
      ++i;
      continue;
    }
    const std::size_t length = std::min(sequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
    const std::size_t width = length == 4 ? 2 : 1;  // past U+FFFF: a UTF-16 surrogate pair
    if (units + width > kMaxCellCharacters) break;
    out.append(text.substr(i, length));
    units += width;
    i += length;
  }
  return out;
}

void writeCell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, const Json& cell) {
  lxw_error written = LXW_NO_ERROR;
  if (cell.is_null()) return;
  if (cell.is_number()) {
    const double value = cell.get<double>();
    written = std::isfinite(value)
                  ? worksheet_write_number(sheet, row, column, value, nullptr)
                  : worksheet_write_string(sheet, row, column, jsNumber(value).c_str(), nullptr);
  } else {
    std::string text;
    if (cell.is_string()) {
      text = cellText(cell.get_ref<const std::string&>());
    } else if (cell.is_boolean()) {
      text = cell.get<bool>() ? "true" : "false";
    } else {
      text = cellText(cell.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
    if (text.empty()) return;
    written = worksheet_write_string(sheet, row, column, text.c_str(), nullptr);
  }
  check(written, "cannot write cell " + std::to_string(row + 1) + ":" + std::to_string(column + 1));
}

void writeSheet(lxw_workbook* book, const WorkbookSheet& sheet) {
  if (sheet.name.empty()) throw SpreadsheetError("a sheet needs a name");
  check(workbook_validate_sheet_name(book, sheet.name.c_str()), "bad sheet name \"" + sheet.name + "\"");
  if (!sheet.rows.is_array()) throw SpreadsheetError("the rows of sheet " + sheet.name + " are not a list");
  if (sheet.rows.size() > LXW_ROW_MAX) throw SpreadsheetError("sheet " + sheet.name + " has too many rows");
  lxw_worksheet* worksheet = workbook_add_worksheet(book, sheet.name.c_str());
  if (!worksheet) throw SpreadsheetError("cannot add sheet " + sheet.name);
  for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
    const Json& row = sheet.rows[r];
    if (!row.is_array())
      throw SpreadsheetError("row " + std::to_string(r + 1) + " of sheet " + sheet.name + " is not a list");
    if (row.size() > LXW_COL_MAX) throw SpreadsheetError("sheet " + sheet.name + " has too many columns");
    for (std::size_t c = 0; c < row.size(); ++c) {
      writeCell(worksheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), row[c]);
    }
  }
}

std::string readWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw SpreadsheetError("cannot read the written workbook");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::string spreadsheetFile(const std::vector<WorkbookSheet>& sheets) {
  if (sheets.empty()) throw SpreadsheetError("a workbook needs a sheet");
  const PrivateFolder folder;
  const std::string file = (folder.path() / "workbook.xlsx").string();
  std::string scratch = folder.path().string();
  lxw_workbook_options options{};
  options.tmpdir = scratch.data();  // the writer's own scratch files stay private too
  Workbook book(workbook_new_opt(file.c_str(), &options));
  if (!book) throw SpreadsheetError("cannot start a workbook");
  for (const WorkbookSheet& sheet : sheets) writeSheet(book.get(), sheet);
  check(workbook_close(book.release()), "cannot write the workbook");
  return readWhole(file);
}

}  // namespace vendrika::util
