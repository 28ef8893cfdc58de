/*
 * Checks the helpers that reshape records before they are stored, exported or billed: dropping
 * empty texts, turning a list of records into a header and rows, adding up a cart, and splitting
 * cart lines into single units. Most results are compared as dumped JSON, so the order of fields
 * and columns is part of what is checked.
 */
#include "ui/common/bill_lines.h"
#include "ui/common/record_cleaning.h"
#include "ui/common/spreadsheet_rows.h"

#include <gtest/gtest.h>

namespace vendrika::util {
namespace {

TEST(RemoveEmptyInObj, DropsOnlyEmptyTextsAtEveryRecordLevel) {
  const Json record = Json::parse(R"({"a":"","b":0,"c":[],"d":null,"e":false,"f":"x",
      "g":{"h":"","i":1,"j":{}},"k":{"l":""},"m":["",1]})");
  // Record "k" stays as {} once its only field is dropped: emptied records are not removed in
  // turn. The list "m" keeps its empty text, because lists are not entered.
  EXPECT_EQ(removeEmptyInObj(record).dump(),
            R"({"b":0,"c":[],"d":null,"e":false,"f":"x","g":{"i":1,"j":{}},"k":{},"m":["",1]})");
  EXPECT_EQ(removeEmptyInObj(Json("text")), Json("text"));
}

TEST(FlattenArrayOfJson, GivesHeaderAndOneRowPerRecord) {
  // An empty list and a null both give one empty header row, not an empty table.
  EXPECT_EQ(flattenArrayOfJson(Json::array()).dump(), "[[]]");
  EXPECT_EQ(flattenArrayOfJson(Json()).dump(), "[[]]");
  const Json records = Json::parse(R"([{"name":"Soda","admin.email":"x","price":null},
      {"name":"Tea","admin":{"email":"t@s.ke"},"price":30},{"price":3,"admin":"flat"}])");
  // A record's fields share the column of their dotted name; no cell holds the record itself.
  EXPECT_EQ(flattenArrayOfJson(records).dump(),
            R"([["name","admin.email","price","admin"],["Soda","x",null,""],["Tea","t@s.ke",30,""],)"
            R"(["","",3,"flat"]])");
}

TEST(FlattenArrayOfJson, KeepsAColumnTheFirstRecordLacks) {
  // Empty fields are never stored: the first item without a barcode must not hide the column.
  const Json items = Json::parse(R"([{"name":"Soap","markedPrice":120},
      {"name":"Tea","barcode":"6161","markedPrice":50},"not a record",{"brand":"Ketepa","name":"Chai"}])");
  // Columns stand in the order they are first met, so barcode comes from the second item and brand
  // from the last. The entry that is no record still takes a row of empty texts.
  EXPECT_EQ(flattenArrayOfJson(items).dump(),
            R"([["name","markedPrice","barcode","brand"],["Soap",120,"",""],["Tea",50,"6161",""],)"
            R"(["","","",""],["Chai","","","Ketepa"]])");
}

TEST(Total, SumsUnroundedLineAmounts) {
  // 2 × 50 + 1.5 × 10 = 115; numeric text counts as its number.
  EXPECT_EQ(total(Json::parse(R"({"cart":[{"orderQuantity":2,"sellingPrice":50},
                                          {"orderQuantity":"1.5","sellingPrice":"10"}]})")),
            115);
  // As doubles, 3 * 0.1 is slightly more than 0.3, so a total rounded to cents would fail here.
  EXPECT_EQ(total(Json::parse(R"({"cart":[{"orderQuantity":3,"sellingPrice":0.1}]})")), 3 * 0.1);
  EXPECT_EQ(total(Json::parse(R"({"invoiceNumber":"A"})")), 0);
}

TEST(FlattenBIll, RepeatsEachLineOncePerUnit) {
  // A started unit counts as a whole one: 2.5 gives three lines and 0.2 gives one, while zero and
  // negative quantities give none.
  const struct {
    double quantity;
    std::size_t copies;
  } cases[] = {{3, 3}, {2.5, 3}, {0.2, 1}, {0, 0}, {-1, 0}};
  for (const auto& c : cases) {
    Json bill = {{"invoiceNumber", "A1"}, {"cart", {{{"name", "Tea"}, {"orderQuantity", c.quantity}}}}};
    const Json flat = flattenBIll(bill);
    ASSERT_EQ(flat["cart"].size(), c.copies) << c.quantity;
    for (const Json& line : flat["cart"]) EXPECT_EQ(line, Json({{"name", "Tea"}, {"orderQuantity", 1}}));
    EXPECT_EQ(flat["invoiceNumber"], "A1");
  }
  // A quantity of "Infinity" yields no line at all, since copying it per unit would never end.
  const Json flat = flattenBIll(Json::parse(R"({"cart":[{"name":"Tea","orderQuantity":2},
      {"name":"Soda","orderQuantity":"1"},{"name":"Odd","orderQuantity":"Infinity"}]})"));
  EXPECT_EQ(flat["cart"].dump(),
            R"([{"name":"Tea","orderQuantity":1},{"name":"Tea","orderQuantity":1},{"name":"Soda","orderQuantity":1}])");
}

}  // namespace
}  // namespace vendrika::util
