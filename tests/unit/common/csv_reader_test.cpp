/*
 * Checks the two steps of reading a CSV file. readCsv splits text into rows of cells, each with
 * the line it starts on, or throws a CsvError that names the line; csvRecords then takes the first
 * row as column names and turns the others into JSON records. Most cases are tables of text and
 * expected result, run in a loop with the case's name in the trace.
 */
#include "ui/common/csv_reader.h"

#include <gtest/gtest.h>

namespace vendrika::util {
namespace {

using Cells = std::vector<std::string>;

struct ExpectedRow {
  // Counted from 1: the line of the text on which the row begins, not its place among the rows.
  std::size_t line;
  Cells cells;
};

void expectRows(std::string_view text, const std::vector<ExpectedRow>& expected) {
  SCOPED_TRACE(::testing::Message() << "text: " << text);
  const std::vector<CsvRow> rows = readCsv(text);
  // A failed ASSERT leaves this function, so the loop below cannot index past the shorter list.
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    EXPECT_EQ(rows[r].line, expected[r].line) << "row " << r;
    EXPECT_EQ(rows[r].cells, expected[r].cells) << "row " << r;
  }
}

TEST(ReadCsv, SplitsCellsAndRowsTheWayRfc4180Does) {
  const struct {
    const char* name;
    std::string_view text;
    std::vector<ExpectedRow> rows;
  } cases[] = {
      {"plain", "name,markedPrice\nSoap,120\n", {{1, {"name", "markedPrice"}}, {2, {"Soap", "120"}}}},
      {"no final line break", "a,b\nc,d", {{1, {"a", "b"}}, {2, {"c", "d"}}}},
      {"CRLF", "a,b\r\nc,d\r\n", {{1, {"a", "b"}}, {2, {"c", "d"}}}},
      {"bare CR", "a\rb\r", {{1, {"a"}}, {2, {"b"}}}},
      {"comma inside quotes", "\"Soap, bar\",120", {{1, {"Soap, bar", "120"}}}},
      {"doubled quote", "\"12\"\" pizza\",\"\"\"\"", {{1, {"12\" pizza", "\""}}}},
      {"quote inside an unquoted cell", "12\" pizza,x", {{1, {"12\" pizza", "x"}}}},
      {"line break inside quotes keeps the row",
       "name,description\nTea,\"hot\nsweet\"\nSoda,cold\n",
       {{1, {"name", "description"}}, {2, {"Tea", "hot\nsweet"}}, {4, {"Soda", "cold"}}}},
      {"CRLF inside quotes counts one line", "\"a\r\nb\",c\r\nd\r\n", {{1, {"a\r\nb", "c"}}, {3, {"d"}}}},
      {"empty cells kept", ",a,,\n", {{1, {"", "a", "", ""}}}},
      {"quoted empty cell", "\"\",x", {{1, {"", "x"}}}},
      {"blanks before an opening quote", "Soap, \"Bar, large\",120", {{1, {"Soap", "Bar, large", "120"}}}},
      {"text after the closing quote", "\"ab\"cd,e", {{1, {"abcd", "e"}}}},
      {"blanks of an unquoted cell kept", " a , b ", {{1, {" a ", " b "}}}},
      {"blank lines skipped, lines still counted", "\n\na\n   \n\r\nb\n\n", {{3, {"a"}}, {6, {"b"}}}},
      {"byte-order mark stripped", "\xEF\xBB\xBFname\nTea", {{1, {"name"}}, {2, {"Tea"}}}},
      {"UTF-8 text", "Chai ya tangawizi ☕,ünïcode", {{1, {"Chai ya tangawizi ☕", "ünïcode"}}}},
      {"nothing", "", {}},
      {"only a byte-order mark", "\xEF\xBB\xBF", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectRows(c.text, c.rows);
  }
}

TEST(ReadCsv, RefusesUnreadableTextNamingTheLine) {
  const struct {
    const char* name;
    std::string_view text;
    std::size_t line;
    const char* problem;
  } cases[] = {
      {"Latin-1 byte", "name\nTea\nCaf\xE9\n", 3, "not UTF-8"},
      {"after a CRLF and a quoted line break", "a\r\n\"b\nc\"\r\n\xFF", 4, "not UTF-8"},
      {"truncated sequence at the end", "a\nb\xE2\x82", 2, "not UTF-8"},
      {"overlong encoding of '/'", "\xC0\xAF", 1, "not UTF-8"},
      {"UTF-16 surrogate", "a\n\xED\xA0\x80", 2, "not UTF-8"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 1, "not UTF-8"},
      {"quote never closed", "name,description\nTea,\"hot\nsweet\n", 2, "never closed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      readCsv(c.text);
      // Reached only if nothing was thrown; without it a case that is wrongly accepted would pass
      // unnoticed.
      ADD_FAILURE() << "read without error";
    } catch (const CsvError& e) {
      EXPECT_EQ(e.line(), c.line);
      EXPECT_TRUE(std::string(e.what()).starts_with("line " + std::to_string(c.line) + ": ")) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
    }
  }
}

TEST(ReadCsv, StopsAfterTheRowsAskedFor) {
  // Blank lines are no rows; what follows the last row read is never looked at.
  const std::vector<CsvRow> rows = readCsv("a\n\nb,\"x\ny\"\nc\n\"never closed", 2);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].line, 3u);
  EXPECT_EQ(rows[1].cells, (Cells{"b", "x\ny"}));
  // A limit above the number of rows gives the rows there are.
  EXPECT_EQ(readCsv("a\nb\n", 5).size(), 2u);
}

TEST(CsvRecords, MapsCellsToTheHeaderNames) {
  const CsvTable table =
      csvRecords(readCsv(" name , markedPrice,,id,name2\n"
                         "Soap , 120,ignored,7\n"
                         ",,,\n"
                         "Tea\n"
                         "Soda,50,x,,extra,past the last column\n"));
  EXPECT_EQ(table.columns, (Cells{"name", "markedPrice", "id", "name2"}));
  ASSERT_EQ(table.records.size(), 3u);
  EXPECT_EQ(table.records[0].line, 2u);
  // The row ends before name2, so that field is absent rather than empty.
  EXPECT_EQ(table.records[0].fields, Json::parse(R"({"name":"Soap","markedPrice":"120","id":"7"})"));
  EXPECT_EQ(table.records[1].line, 4u);
  EXPECT_EQ(table.records[1].fields, Json::parse(R"({"name":"Tea"})"));
  EXPECT_EQ(table.records[2].line, 5u);
  // The empty id cell is left out of the record in the same way.
  EXPECT_EQ(table.records[2].fields, Json::parse(R"({"name":"Soda","markedPrice":"50","name2":"extra"})"));
}

TEST(CsvRecords, ANameGivenTwiceKeepsTheLaterCell) {
  // The later cell decides even when it is empty: "a," leaves no name at all instead of falling
  // back to "a".
  const struct {
    const char* row;
    Json fields;
  } cases[] = {
      {"a,b", Json::parse(R"({"name":"b"})")},
      {"a,", Json::object()},
      {",b", Json::parse(R"({"name":"b"})")},
  };
  for (const auto& c : cases) {
    const CsvTable table = csvRecords(readCsv(std::string("name,name,price\n") + c.row + ",1\n"));
    // The repeated name appears once in the columns.
    EXPECT_EQ(table.columns, (Cells{"name", "price"}));
    ASSERT_EQ(table.records.size(), 1u) << c.row;
    Json expected = c.fields;
    // Every row ends in a price of 1, so a record exists even where the name is missing.
    expected["price"] = "1";
    EXPECT_EQ(table.records[0].fields, expected) << c.row;
  }
}

TEST(CsvRecords, HeaderOnlyOrNothingGivesNoRecords) {
  // No rows at all, not even a header, is accepted and gives an empty table.
  EXPECT_TRUE(csvRecords({}).columns.empty());
  const CsvTable headerOnly = csvRecords(readCsv("name,markedPrice\r\n"));
  EXPECT_EQ(headerOnly.columns, (Cells{"name", "markedPrice"}));
  EXPECT_TRUE(headerOnly.records.empty());
}

}  // namespace
}  // namespace vendrika::util
