#pragma once
// Reads a written workbook back, part by part, through unzip: sheet names, and cells with their
// kind (text, shared or inline, or number as written).
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vendrika::testing {

// A new folder under the test's temporary folder.
inline std::filesystem::path makeTestFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::path(::testing::TempDir()) / (prefix + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

inline std::string xmlText(std::string_view escaped) {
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
inline std::optional<std::string> attributeIn(std::string_view tag, std::string_view name) {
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
inline std::ostream& operator<<(std::ostream& out, const Cell& cell) {
  return out << (cell.text ? "text " : "number ") << cell.value.substr(0, 60);
}

// A workbook written to a folder of the test, read back part by part with unzip.
class WrittenWorkbook {
 public:
  explicit WrittenWorkbook(const std::string& bytes) : folder_(makeTestFolder("book")), file_(folder_ / "book.xlsx") {
    std::ofstream(file_, std::ios::binary) << bytes;
  }
  ~WrittenWorkbook() { std::filesystem::remove_all(folder_); }
  WrittenWorkbook(const WrittenWorkbook&) = delete;
  WrittenWorkbook& operator=(const WrittenWorkbook&) = delete;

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
    for (std::size_t at = book.find("<sheet "); at != std::string::npos; at = book.find("<sheet ", at + 1))
      names.push_back(attributeIn(std::string_view(book).substr(at, book.find('>', at) - at), "name").value_or(""));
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

  // Cells of sheet `n` (1-based) by reference ("B2"), shared strings looked up; a cell without a
  // value is an empty number.
  std::map<std::string, Cell> cells(int n) const {
    const std::string sheet = part("xl/worksheets/sheet" + std::to_string(n) + ".xml");
    std::vector<std::string> strings;
    if (sheet.find(" t=\"s\"") != std::string::npos) strings = sharedStrings();
    std::map<std::string, Cell> cells;
    for (std::size_t at = sheet.find("<c "); at != std::string::npos; at = sheet.find("<c ", at + 1)) {
      const std::size_t tagEnd = sheet.find('>', at);
      const std::string_view tag = std::string_view(sheet).substr(at, tagEnd - at);
      const std::string kind = attributeIn(tag, "t").value_or("");
      Cell cell;
      if (kind == "inlineStr") {
        const std::size_t start = sheet.find('>', sheet.find("<t", tagEnd)) + 1;
        cell = {true, xmlText(std::string_view(sheet).substr(start, sheet.find("</t>", start) - start))};
      } else if (tag.back() != '/') {
        const std::size_t start = sheet.find("<v>", tagEnd) + 3;
        const std::string value = sheet.substr(start, sheet.find("</v>", start) - start);
        cell = kind == "s" ? Cell{true, strings.at(std::stoul(value))} : Cell{false, value};
      }
      cells[attributeIn(tag, "r").value_or("")] = cell;
    }
    return cells;
  }

  // The cells of sheet `n` as rows of texts; an empty cell is "".
  std::vector<std::vector<std::string>> rows(int n) const {
    std::vector<std::vector<std::string>> rows;
    for (const auto& [ref, cell] : cells(n)) {
      std::size_t column = 0, letters = 0;
      while (letters < ref.size() && std::isalpha(static_cast<unsigned char>(ref[letters])))
        column = column * 26 + (ref[letters++] - 'A' + 1);
      const std::size_t row = std::stoul(ref.substr(letters));
      if (rows.size() < row) rows.resize(row);
      if (rows[row - 1].size() < column) rows[row - 1].resize(column);
      rows[row - 1][column - 1] = cell.value;
    }
    return rows;
  }

 private:
  std::filesystem::path folder_;
  std::filesystem::path file_;
};

}  // namespace vendrika::testing
