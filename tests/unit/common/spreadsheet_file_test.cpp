#include "ui/common/spreadsheet_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "ui/common/spreadsheet_rows.h"

namespace vendrika::util {
namespace {

namespace fs = std::filesystem;

fs::path makeFolder() {
  std::string pattern = (fs::path(::testing::TempDir()) / "sheet-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

std::string xmlText(std::string_view escaped) {
  static const std::pair<std::string_view, char> kEntities[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string text;
  for (std::size_t i = 0; i < escaped.size();) {
    bool replaced = false;
    for (const auto& [entity, c] : kEntities) {
      if (escaped.substr(i).starts_with(entity)) {
        text += c;
        i += entity.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) text += escaped[i++];
  }
  return text;
}

// The value of attribute `name` in the tag text `tag`, if it has one.
std::optional<std::string> attributeIn(std::string_view tag, std::string_view name) {
  const std::string key = " " + std::string(name) + "=\"";
  const std::size_t at = tag.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t start = at + key.size();
  return xmlText(tag.substr(start, tag.find('"', start) - start));
}

struct Cell {
  bool text = false;
  std::string value;  // the text of a text cell, the number as written otherwise
  bool operator==(const Cell&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Cell& cell) {
  return out << (cell.text ? "text " : "number ") << cell.value.substr(0, 60);
}

// A workbook written to a folder of the test, read back part by part with unzip.
class WrittenWorkbook {
 public:
  explicit WrittenWorkbook(const std::string& bytes) : folder_(makeFolder()), file_(folder_ / "book.xlsx") {
    std::ofstream(file_, std::ios::binary) << bytes;
  }
  ~WrittenWorkbook() { fs::remove_all(folder_); }

  std::string part(const std::string& name) const {
    const std::string command = "unzip -p '" + file_.string() + "' '" + name + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run unzip");
    std::string out;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
    return out;
  }

  std::vector<std::string> sheetNames() const {
    std::vector<std::string> names;
    const std::string book = part("xl/workbook.xml");
    for (std::size_t at = book.find("<sheet "); at != std::string::npos; at = book.find("<sheet ", at + 1)) {
      names.push_back(*attributeIn(std::string_view(book).substr(at, book.find('>', at) - at), "name"));
    }
    return names;
  }

  std::vector<std::string> sharedStrings() const {
    std::vector<std::string> strings;
    const std::string table = part("xl/sharedStrings.xml");
    for (std::size_t at = table.find("<si><t"); at != std::string::npos; at = table.find("<si><t", at + 1)) {
      const std::size_t start = table.find('>', at + 4) + 1;
      strings.push_back(xmlText(std::string_view(table).substr(start, table.find("</t>", start) - start)));
    }
    return strings;
  }

  // Cells of sheet `n` (1-based) by reference ("B2"), shared strings looked up.
  std::map<std::string, Cell> cells(int n) const {
    const std::vector<std::string> strings = sharedStrings();
    const std::string sheet = part("xl/worksheets/sheet" + std::to_string(n) + ".xml");
    std::map<std::string, Cell> cells;
    for (std::size_t at = sheet.find("<c "); at != std::string::npos; at = sheet.find("<c ", at + 1)) {
      const std::string_view tag = std::string_view(sheet).substr(at, sheet.find('>', at) - at);
      const std::size_t start = sheet.find("<v>", at) + 3;
      const std::string value = sheet.substr(start, sheet.find("</v>", start) - start);
      const bool text = attributeIn(tag, "t") == "s";
      cells[*attributeIn(tag, "r")] = {text, text ? strings.at(std::stoul(value)) : value};
    }
    return cells;
  }

 private:
  fs::path folder_;
  fs::path file_;
};

Cell text(std::string value) { return {true, std::move(value)}; }
Cell number(std::string value) { return {false, std::move(value)}; }

TEST(SpreadsheetFile, WritesRecordsAsValuesNeverFormulas) {
  const Json items = Json::parse(R"json([
      {"name":"Soap","markedPrice":120,"trackStock":true,"creator":{"by":"a@s.ke","time":1700000000000}},
      {"name":"=1+1","markedPrice":"=SUM(A1:A9)","barcode":"0072","linkedItems":[{"itemID":"x","quantity":0.5}]},
      {"name":"Tea & <cake>","markedPrice":2.5,"brand":"","trackStock":false,"featured":null}])json");
  const WrittenWorkbook book(spreadsheetFile({{"all_products", flattenArrayOfJson(items)}}));
  EXPECT_EQ(book.sheetNames(), std::vector<std::string>{"all_products"});
  const std::map<std::string, Cell> expected = {
      {"A1", text("name")},         {"B1", text("markedPrice")},
      {"C1", text("trackStock")},   {"D1", text("creator")},
      {"E1", text("barcode")},      {"F1", text("linkedItems")},
      {"G1", text("brand")},        {"H1", text("featured")},
      {"A2", text("Soap")},         {"B2", number("120")},
      {"C2", text("true")},         {"D2", text(R"({"by":"a@s.ke","time":1700000000000})")},
      {"A3", text("=1+1")},         {"B3", text("=SUM(A1:A9)")},
      {"E3", text("0072")},         {"F3", text(R"([{"itemID":"x","quantity":0.5}])")},
      {"A4", text("Tea & <cake>")}, {"B4", number("2.5")},
      {"C4", text("false")},
  };
  EXPECT_EQ(book.cells(1), expected);  // empty text and null leave no cell
  EXPECT_EQ(book.part("xl/worksheets/sheet1.xml").find("<f>"), std::string::npos);
}

TEST(SpreadsheetFile, KeepsSheetsInOrderAndAnEmptySheetEmpty) {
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
  for (int i = 0; i < 20000; ++i) emojis += emoji;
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
    ASSERT_EQ(cells.count("A1"), 1u);
    EXPECT_EQ(cells.at("A1"), c.written);
  }
}

TEST(SpreadsheetFile, RefusesWhatAWorkbookCannotHold) {
  const Json rows = Json::parse(R"([["a"]])");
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
  const fs::path temp = makeFolder();
  const char* before = std::getenv("TMPDIR");
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  setenv("TMPDIR", temp.c_str(), 1);
  const Json rows = Json::parse(R"([["name"],["Soap"]])");
  const std::string bytes = spreadsheetFile({{"all_products", rows}});
  EXPECT_TRUE(bytes.starts_with("PK"));  // a zip container
  EXPECT_TRUE(fs::is_empty(temp));
  EXPECT_THROW(spreadsheetFile({{"all_products", rows}, {"bad]name", rows}}), SpreadsheetError);
  EXPECT_TRUE(fs::is_empty(temp));
  if (saved) {
    setenv("TMPDIR", saved->c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  fs::remove_all(temp);
}

}  // namespace
}  // namespace vendrika::util
