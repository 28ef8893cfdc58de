/*
 * Builds an .xlsx workbook with libxlsxwriter in a temporary folder and hands back its bytes.
 * spreadsheetFile checks the shape of ready-made rows and drives a SpreadsheetWriter, which can
 * also be fed directly. The writer's State holds the folder, the open workbook, the current sheet
 * and the current row. A sheet has to be added before the first cell, cells go to the current row
 * until endRow moves on, and finish closes the workbook before reading the file back.
 */
#include "ui/common/spreadsheet_file.h"

#include "ui/common/spreadsheet_rows.h"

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
    // mkdtemp replaces the X's in place, so it needs a string it can write to, and the path is
    // kept only after the call.
    std::string pattern = (fs::temp_directory_path() / "vendrika-xlsx-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      throw SpreadsheetError(std::string("cannot make a temporary folder: ") + std::strerror(errno));
    }
    path_ = pattern;
  }
  ~PrivateFolder() {
    // The error_code overload reports a failed removal without throwing; an exception leaving a
    // destructor would end the program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Closes a workbook that was dropped without finish. workbook_close is also what frees the book,
// so it is called even though nobody reads the file.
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
  // Seven characters are needed from i on, as in "_x0041_", which Excel would read as "A". The
  // caller keeps i below text.size(), so the subtraction cannot wrap.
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
      // Only the underscore is consumed. The rest follows as ordinary text, so "_x0041_" becomes
      // "_x005F_x0041_", and its closing underscore is tested in turn as a possible start.
      ++i;
      continue;
    }
    // The lead byte gives the length; the minimum keeps a sequence cut off at the end of the text
    // within bounds.
    const std::size_t length = std::min(sequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
    const std::size_t width = length == 4 ? 2 : 1;  // past U+FFFF: a UTF-16 surrogate pair
    // Stops before a character that does not fit rather than splitting it: at 32766 units a
    // four-byte character would reach 32768, so it is left out whole.
    if (units + width > kMaxCellCharacters) break;
    out.append(text.substr(i, length));
    units += width;
    i += length;
  }
  return out;
}

std::string readWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw SpreadsheetError("cannot read the written workbook");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// The order of the members matters. file and scratch are built from folder, and destruction runs
// backwards, so the book is closed while its folder still exists and the folder is removed last.
struct SpreadsheetWriter::State {
  PrivateFolder folder;
  std::string file = (folder.path() / "workbook.xlsx").string();
  std::string scratch = folder.path().string();
  Workbook book;
  lxw_worksheet* sheet = nullptr;
  std::string sheetName;
  lxw_row_t row = 0;

  // Turns a column index into the library's type once the writer is known to be able to take a
  // cell. The range is tested before the cast, because lxw_col_t is narrower than size_t and a
  // large index would wrap to a valid column.
  lxw_col_t column(std::size_t at) const {
    if (!book) throw SpreadsheetError("the workbook is finished");
    if (!sheet) throw SpreadsheetError("a cell needs a sheet");
    if (at >= LXW_COL_MAX) throw SpreadsheetError("sheet " + sheetName + " has too many columns");
    if (row >= LXW_ROW_MAX) throw SpreadsheetError("sheet " + sheetName + " has too many rows");
    return static_cast<lxw_col_t>(at);
  }
  // Positions are counted from one in the message: row 0, column 2 reads "1:3".
  void checkCell(lxw_error written, lxw_col_t at) const {
    check(written, "cannot write cell " + std::to_string(row + 1) + ":" + std::to_string(at + 1));
  }
};

SpreadsheetWriter::SpreadsheetWriter(bool constantMemory) : state_(std::make_unique<State>()) {
  lxw_workbook_options options{};
  options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
  options.tmpdir = state_->scratch.data();  // the writer's own scratch files stay private too
  state_->book.reset(workbook_new_opt(state_->file.c_str(), &options));
  if (!state_->book) throw SpreadsheetError("cannot start a workbook");
}

SpreadsheetWriter::~SpreadsheetWriter() = default;

void SpreadsheetWriter::addSheet(const std::string& name) {
  if (!state_->book) throw SpreadsheetError("the workbook is finished");
  if (name.empty()) throw SpreadsheetError("a sheet needs a name");
  check(workbook_validate_sheet_name(state_->book.get(), name.c_str()), "bad sheet name \"" + name + "\"");
  state_->sheet = workbook_add_worksheet(state_->book.get(), name.c_str());
  if (!state_->sheet) throw SpreadsheetError("cannot add sheet " + name);
  state_->sheetName = name;
  state_->row = 0;
}

void SpreadsheetWriter::writeNumber(std::size_t column, double value) {
  const lxw_col_t at = state_->column(column);
  // A number cell cannot hold NaN or an infinity, so these are written as text.
  if (!std::isfinite(value)) return writeText(column, jsNumber(value));
  state_->checkCell(worksheet_write_number(state_->sheet, state_->row, at, value, nullptr), at);
}

void SpreadsheetWriter::writeText(std::size_t column, std::string_view text) {
  const lxw_col_t at = state_->column(column);
  const std::string cell = cellText(text);
  // The column was checked above, so even an empty text throws when there is no sheet or the
  // position lies outside it.
  if (cell.empty()) return;
  state_->checkCell(worksheet_write_string(state_->sheet, state_->row, at, cell.c_str(), nullptr), at);
}

void SpreadsheetWriter::writeCell(std::size_t column, const Json& cell) {
  if (cell.is_null()) return;
  // Integers pass through double, the form in which a worksheet holds numbers, so one beyond 2^53
  // may be rounded.
  if (cell.is_number()) return writeNumber(column, cell.get<double>());
  if (cell.is_string()) return writeText(column, cell.get_ref<const std::string&>());
  if (cell.is_boolean()) return writeText(column, cell.get<bool>() ? "true" : "false");
  writeText(column, readableText(cell));
}

void SpreadsheetWriter::endRow() { ++state_->row; }

std::string SpreadsheetWriter::finish() {
  if (!state_->book) throw SpreadsheetError("the workbook is finished");
  // release comes first because workbook_close frees the book even when it fails; otherwise the
  // deleter would close it a second time. It also leaves book null, which is how the other methods
  // know that the workbook is finished.
  check(workbook_close(state_->book.release()), "cannot write the workbook");
  // The file is complete only after the close, and it must be read before State goes and takes the
  // folder with it.
  return readWhole(state_->file);
}

std::string spreadsheetFile(const std::vector<WorkbookSheet>& sheets) {
  if (sheets.empty()) throw SpreadsheetError("a workbook needs a sheet");
  SpreadsheetWriter writer(false);
  for (const WorkbookSheet& sheet : sheets) {
    writer.addSheet(sheet.name);
    if (!sheet.rows.is_array()) throw SpreadsheetError("the rows of sheet " + sheet.name + " are not a list");
    // Sizes are tested here as well as in State::column, since null cells and empty rows never
    // reach that check.
    if (sheet.rows.size() > LXW_ROW_MAX) throw SpreadsheetError("sheet " + sheet.name + " has too many rows");
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
      const Json& row = sheet.rows[r];
      if (!row.is_array())
        throw SpreadsheetError("row " + std::to_string(r + 1) + " of sheet " + sheet.name + " is not a list");
      if (row.size() > LXW_COL_MAX) throw SpreadsheetError("sheet " + sheet.name + " has too many columns");
      for (std::size_t c = 0; c < row.size(); ++c) writer.writeCell(c, row[c]);
      writer.endRow();
    }
  }
  return writer.finish();
}

}  // namespace vendrika::util
