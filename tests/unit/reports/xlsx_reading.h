/*
 * Fetches one part of an .xlsx at a time with the unzip program and scans its XML as plain text,
 * without a parser. Sheet names and cells take the same path: fetch the part, cut out a start tag,
 * read its attributes, undo the XML escapes. The scan relies on double-quoted attributes and on
 * tags without a namespace prefix. The workbook lies in a temporary folder for as long as its
 * object lives.
 */
#pragma once
// Reads a written workbook back, part by part, through unzip: sheet names and cells as text.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vendrika::report::testing {

// One pass, so what an escape turns into is not unescaped again: "&amp;lt;" gives "&lt;", as the
// search goes on after the 5 characters of "&amp;". Anything not in the table, such as "&#39;", is
// copied as it stands.
inline std::string xmlText(std::string_view escaped) {
  static const std::pair<std::string_view, char> kEntities[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  for (std::size_t i = 0; i < escaped.size();) {
    bool replaced = false;
    for (const auto& [entity, c] : kEntities) {
      if (escaped.substr(i).starts_with(entity)) {
        out += c;
        i += entity.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += escaped[i++];
  }
  return out;
}

// The space before the name keeps "r" from matching the end of a longer name such as "hdr". A
// missing attribute and an empty one both give "".
inline std::string attribute(std::string_view tag, std::string_view name) {
  const std::string key = " " + std::string(name) + "=\"";
  const std::size_t at = tag.find(key);
  if (at == std::string_view::npos) return "";
  const std::size_t start = at + key.size();
  return xmlText(tag.substr(start, tag.find('"', start) - start));
}

class WrittenWorkbook {
 public:
  explicit WrittenWorkbook(const std::string& bytes) {
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / "report-book-XXXXXX").string();
    // mkdtemp writes the real name over the X's in place, so it needs a string that can be
    // changed.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    file_ = folder_ / "book.xlsx";
    std::ofstream(file_, std::ios::binary) << bytes;
  }
  ~WrittenWorkbook() { std::filesystem::remove_all(folder_); }
  // A copy's destructor would remove the same folder and take the file from the other object.
  WrittenWorkbook(const WrittenWorkbook&) = delete;
  WrittenWorkbook& operator=(const WrittenWorkbook&) = delete;

  std::string part(const std::string& name) const {
    // unzip's message is dropped and its exit status not read, so an absent part comes back as ""
    // and yields no sheets or rows.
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
      names.push_back(attribute(std::string_view(book).substr(at, book.find('>', at) - at), "name"));
    return names;
  }

  // The cells of sheet `n` (1-based) as rows of texts: a number as written, a text as it reads;
  // an empty cell is "".
  std::vector<std::vector<std::string>> rows(int n) const {
    const std::string sheet = part("xl/worksheets/sheet" + std::to_string(n) + ".xml");
    std::vector<std::vector<std::string>> rows;
    // The space after "c" keeps "<col " and "<cols>" out.
    for (std::size_t at = sheet.find("<c "); at != std::string::npos; at = sheet.find("<c ", at + 1)) {
      const std::size_t tagEnd = sheet.find('>', at);
      const std::string_view tag = std::string_view(sheet).substr(at, tagEnd - at);
      const std::string ref = attribute(tag, "r");
      // Letters count in base 26 without a zero: "AB12" gives A = 1, then 1 * 26 + 2 = 28, and row
      // 12.
      std::size_t column = 0, letters = 0;
      while (letters < ref.size() && std::isalpha(static_cast<unsigned char>(ref[letters])))
        column = column * 26 + (ref[letters++] - 'A' + 1);
      const std::size_t row = std::stoul(ref.substr(letters));
      // Stays "" for a self-closed cell: its tag is cut before '>', so it ends in '/'.
      std::string value;
      if (attribute(tag, "t") == "inlineStr") {
        const std::size_t start = sheet.find('>', sheet.find("<t", tagEnd)) + 1;
        value = xmlText(std::string_view(sheet).substr(start, sheet.find("</t>", start) - start));
      } else if (tag.back() != '/') {
        const std::size_t start = sheet.find("<v>", tagEnd) + 3;
        value = sheet.substr(start, sheet.find("</v>", start) - start);
      }
      // Cells and rows the XML skips are filled in as empty. A row ends at its last written cell,
      // so rows can differ in length.
      if (rows.size() < row) rows.resize(row);
      if (rows[row - 1].size() < column) rows[row - 1].resize(column);
      rows[row - 1][column - 1] = value;
    }
    return rows;
  }

 private:
  std::filesystem::path folder_;
  std::filesystem::path file_;
};

}  // namespace vendrika::report::testing
