/*
 * Checks the making of xlsx workbooks from rows of JSON values, and the steps that prepare those
 * rows. Records go through flattenArrayOfJson to become a header and rows, spreadsheetFile turns
 * named sheets into the bytes of a workbook, and WrittenWorkbook reads those bytes back so that
 * the tests compare stored cells. The rest covers the readable text of nested values, the removal
 * of cost fields, the refusal of sheets a workbook cannot hold, and the temporary files left on
 * disk.
 */
#include "ui/common/spreadsheet_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <optional>

#include "tests/unit/xlsx_reading.h"
#include "ui/common/spreadsheet_rows.h"

namespace vendrika::util {
namespace {

namespace fs = std::filesystem;

using vendrika::testing::Cell;
using vendrika::testing::makeTestFolder;
using vendrika::testing::WrittenWorkbook;

// The flag tells text from number, so "120" stored as text does not equal the number 120. Numbers
// are kept as their written digits, which also catches a change of notation such as 1.7E+12.
Cell text(std::string value) { return {true, std::move(value)}; }
Cell number(std::string value) { return {false, std::move(value)}; }

TEST(SpreadsheetFile, WritesRecordsAsValuesNeverFormulas) {
  const Json items = Json::parse(R"json([
      {"name":"Soap","markedPrice":120,"trackStock":true,"creator":{"by":"a@s.ke","time":1700000000000}},
      {"name":"=1+1","markedPrice":"=SUM(A1:A9)","barcode":"0072","linkedItems":[{"itemID":"x","quantity":0.5}]},
      {"name":"Tea & <cake>","markedPrice":2.5,"brand":"","trackStock":false,"featured":null}])json");
  // The field creator spreads into the columns creator.by and creator.time, placed where the first
  // item has it; barcode and linkedItems are first met in the second item and so come later.
  // "0072" must stay text, or its leading zeros would be lost.
  const WrittenWorkbook book(spreadsheetFile({{"all_products", flattenArrayOfJson(items)}}));
  EXPECT_EQ(book.sheetNames(), std::vector<std::string>{"all_products"});
  // A record's values get columns of their own; a list is readable text, not JSON.
  const std::map<std::string, Cell> expected = {
      {"A1", text("name")},         {"B1", text("markedPrice")},
      {"C1", text("trackStock")},   {"D1", text("creator.by")},
      {"E1", text("creator.time")}, {"F1", text("barcode")},
      {"G1", text("linkedItems")},  {"H1", text("brand")},
      {"I1", text("featured")},
      {"A2", text("Soap")},         {"B2", number("120")},
      {"C2", text("true")},         {"D2", text("a@s.ke")},
      {"E2", number("1700000000000")},
      {"A3", text("=1+1")},         {"B3", text("=SUM(A1:A9)")},
      {"F3", text("0072")},         {"G3", text("itemID: x, quantity: 0.5")},
      {"A4", text("Tea & <cake>")}, {"B4", number("2.5")},
      {"C4", text("false")},
  };
  EXPECT_EQ(book.cells(1), expected);  // empty text and null leave no cell
  // Sheet XML keeps a formula in an <f> element, so "=1+1" must be found as plain text and no such
  // element may appear.
  EXPECT_EQ(book.part("xl/worksheets/sheet1.xml").find("<f>"), std::string::npos);
}

TEST(SpreadsheetCells, RecordsSpreadIntoColumnsAndListsReadAsText) {
  const Json record = Json::parse(R"json({"name":"Tea","creator":{"by":"a@s.ke","time":5},"device":{},
      "image":{"thumbnail":"t.jpg","size":{"w":70,"h":90}},"stockIDs":[],"tags":["hot","sweet"],
      "linkedOptions":[{"name":"Milk","options":[{"itemID":"m1"},{"itemID":"m2"}],"selected":{"itemID":"m1"}}],
      "sales":[{"saleID":"b1","quantity":2},{"saleID":"b2","quantity":0.25,"note":null}]})json");
  // Pairs in a vector, not a map, so that the order of cells and a name given twice are checked
  // too.
  std::vector<std::pair<std::string, std::string>> cells;
  // An empty record such as device gives no cell, while the empty list stockIDs gives one with
  // empty text. Entries of an outer list are parted by line breaks; records and lists nested
  // inside an entry go in parentheses, parted by commas. A null reads as nothing after its name,
  // as in "note: ".
  forEachCell(record, [&](const std::string& name, const Json& value) { cells.emplace_back(name, readableText(value)); });
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"name", "Tea"},
      {"creator.by", "a@s.ke"},
      {"creator.time", "5"},
      {"image.thumbnail", "t.jpg"},
      {"image.size.w", "70"},
      {"image.size.h", "90"},
      {"stockIDs", ""},
      {"tags", "hot\nsweet"},
      {"linkedOptions", "name: Milk, options: ((itemID: m1), (itemID: m2)), selected: (itemID: m1)"},
      {"sales", "saleID: b1, quantity: 2\nsaleID: b2, quantity: 0.25, note: "},
  };
  EXPECT_EQ(cells, expected);
}

TEST(SpreadsheetCells, CostFieldsAreKeptFromMembersWithoutTheReportRight) {
  const Json item = Json::parse(R"json({"name":"Tea","buyingPrice":30,"averageCost":28,"markedPrice":50,
      "linkedItems":[{"itemID":"m1","buyingPrice":9,"quantity":1}],"creator":{"by":"a@s.ke"}})json");
  // The removal reaches records inside lists: the linked item loses its buyingPrice and keeps its
  // quantity.
  EXPECT_EQ(withoutCostFields(item), Json::parse(R"json({"name":"Tea","markedPrice":50,
      "linkedItems":[{"itemID":"m1","quantity":1}],"creator":{"by":"a@s.ke"}})json"));
}

TEST(SpreadsheetFile, KeepsSheetsInOrderAndAnEmptySheetEmpty) {
  // The second sheet holds one row without cells and the third holds no row at all; both must come
  // out as sheets that exist and are empty.
  const WrittenWorkbook book(spreadsheetFile({{"Bills", Json::parse(R"([["id"],["b1"]])")},
                                              {"payments", flattenArrayOfJson(Json::array())},
                                              {"all_products", Json::array()}}));
  EXPECT_EQ(book.sheetNames(), (std::vector<std::string>{"Bills", "payments", "all_products"}));
  EXPECT_EQ(book.cells(1), (std::map<std::string, Cell>{{"A1", text("id")}, {"A2", text("b1")}}));
  EXPECT_TRUE(book.cells(2).empty());
  EXPECT_TRUE(book.cells(3).empty());
}

TEST(SpreadsheetFile, WritesTextThatReadsBackAsItWas) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600: two UTF-16 units
  std::string emojis;
  // 20000 emojis take 40000 UTF-16 units, past the limit, which Excel counts in such units.
  for (int i = 0; i < 20000; ++i) emojis += emoji;
  // Excel allows 32767 units, so 16383 emojis fit and the odd unit is left unused rather than
  // filled with half a pair. In xlsx text, _x0041_ stands for the character A, so a literal one
  // has its underscore written as _x005F_; _x12_ has too few digits and _xabcd no closing
  // underscore, so both stay. XML cannot carry the character 1, which is therefore escaped, while
  // tab and line break are kept. The literal is split after \x01 because the b would otherwise be
  // read as another hex digit.
  const struct {
    const char* name;
    Json cell;
    Cell written;
  } cases[] = {
      {"text past Excel's limit is cut", std::string(40000, 'a'), text(std::string(kMaxCellCharacters, 'a'))},
      {"cut between whole characters", emojis,
       text(emojis.substr(0, (kMaxCellCharacters / 2) * emoji.size()))},
      {"escape look-alike", "_x0041_ and _x00e9_", text("_x005F_x0041_ and _x005F_x00e9_")},
      {"not an escape", "_x12_ _xabcd", text("_x12_ _xabcd")},
      {"control characters",
       "a\x01"
       "b\tc\nd",
       text("a_x0001_b\tc\nd")},
      {"not a number", Json(std::nan("")), text("NaN")},
      {"infinity", Json(-HUGE_VAL), text("-Infinity")},
      {"integer", Json(-7), number("-7")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const WrittenWorkbook book(spreadsheetFile({{"s", Json::array({Json::array({c.cell})})}}));
    const auto cells = book.cells(1);
    // Stops this test if the cell is missing, because at() below would throw.
    ASSERT_EQ(cells.count("A1"), 1u);
    EXPECT_EQ(cells.at("A1"), c.written);
  }
}

TEST(SpreadsheetFile, RefusesWhatAWorkbookCannotHold) {
  const Json rows = Json::parse(R"([["a"]])");
  // The sizes are one past what Excel takes: 31 characters in a sheet name and 16384 columns. In
  // "row not a list" the first row is good, so checking that row alone is not enough.
  const struct {
    const char* name;
    std::vector<WorkbookSheet> sheets;
  } cases[] = {
      {"no sheet", {}},
      {"empty name", {{"", rows}}},
      {"name too long", {{std::string(32, 'x'), rows}}},
      {"forbidden character", {{"a/b", rows}}},
      {"apostrophe at the start", {{"'a", rows}}},
      {"same name twice", {{"Bills", rows}, {"Bills", rows}}},
      {"rows not a list", {{"a", Json::object()}}},
      {"row not a list", {{"a", Json::parse(R"([["x"],"y"])")}}},
      {"too many columns", {{"a", Json::array({Json(std::vector<int>(16385, 1))})}}},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(spreadsheetFile(c.sheets), SpreadsheetError) << c.name;
  }
}

TEST(SpreadsheetFile, LeavesNoTemporaryFileBehind) {
  const fs::path temp = makeTestFolder("sheet-test");
  const char* before = std::getenv("TMPDIR");
  // The text is copied before setenv, which may make the pointer from getenv invalid. An empty
  // optional records that the variable was not set, which differs from being set to nothing.
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  setenv("TMPDIR", temp.c_str(), 1);
  const Json rows = Json::parse(R"([["name"],["Soap"]])");
  const std::string bytes = spreadsheetFile({{"all_products", rows}});
  EXPECT_TRUE(bytes.starts_with("PK"));  // a zip container
  EXPECT_TRUE(fs::is_empty(temp));
  // The bad name comes second, so the refusal is tried with a good sheet ahead of it, and the
  // folder must still end up empty.
  EXPECT_THROW(spreadsheetFile({{"all_products", rows}, {"bad]name", rows}}), SpreadsheetError);
  EXPECT_TRUE(fs::is_empty(temp));
  // The environment belongs to the whole process, so later tests would otherwise look for a folder
  // that is removed below. The checks above are EXPECT because a failed ASSERT would return before
  // this point.
  if (saved) {
    setenv("TMPDIR", saved->c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  fs::remove_all(temp);
}

}  // namespace
}  // namespace vendrika::util
