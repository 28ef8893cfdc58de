/*
 * Checks when two bill lines count as the same order and what merging them yields. sameOrder
 * compares item, choices, comment and price; mergeableLines also keeps lines apart by their
 * printed mark. mergeInto adds one line's quantity and cost to another, and compressBill does this
 * over a whole cart.
 */
#include "ui/sales/line_merging.h"

#include "tests/unit/sales/bill_store_fixture.h"
#include "ui/common/bill_lines.h"

namespace vendrika {
namespace {

using testing::link;
using testing::orderedLine;

// A dish with a side chosen among fries and rice, and a sauce.
Json dish(const char* side, double quantity = 1, Json extra = Json::object()) {
  // Fields in `extra` let a test vary one part of the line while the rest stays equal. The sauce
  // group is left without a choice.
  Json line = orderedLine("dish", quantity, 300, std::move(extra));
  line["linkedOptions"] = {{{"name", "Side"}, {"options", {link("fries", 1), link("rice", 1)}}, {"selected", link(side, 1)}},
                           {{"name", "Sauce"}, {"options", {link("pepper", 1), link("mild", 1)}}}};
  return line;
}

TEST(LineMerging, SameOrderIsTheSameItemChoicesCommentAndPrice) {
  const Json fries = dish("fries");
  Json noChoice = fries;
  noChoice["linkedOptions"][0].erase("selected");
  Json moreRice = dish("fries");
  moreRice["linkedOptions"][0]["selected"]["quantity"] = 2;
  Json sauced = fries;
  sauced["linkedOptions"][1]["selected"] = link("pepper", 1);
  Json noGroups = fries;
  noGroups.erase("linkedOptions");
  // Order time, buying price and quantity do not tell orders apart. Prices are compared to the
  // cent: 299.999 rounds to 300.00 and matches.
  const struct {
    const char* name;
    Json other;
    bool same;
  } cases[] = {
      {"the same pick again, at another time and cost", dish("fries", 4, {{"orderTime", 9}, {"buyingPrice", 80}}), true},
      {"another side", dish("rice"), false},
      {"a side and none", noChoice, false},
      {"more of the side", moreRice, false},
      {"a second group chosen", sauced, false},
      {"groups and none", noGroups, false},
      {"another comment", dish("fries", 1, {{"comment", "no salt"}}), false},
      {"no comment and an empty one", [&] { Json l = fries; l.erase("comment"); return l; }(), true},
      {"another price", dish("fries", 1, {{"sellingPrice", 250}}), false},
      {"the same price to the cent", dish("fries", 1, {{"sellingPrice", 299.999}}), true},
      {"another item", orderedLine("tea", 1, 300), false},
  };
  for (const auto& c : cases) {
    // Asked both ways round, since a choice missing on either side must count as a difference.
    EXPECT_EQ(sameOrder(fries, c.other), c.same) << c.name;
    EXPECT_EQ(sameOrder(c.other, fries), c.same) << c.name;
  }
  Json printed = fries;
  printed["cOPrinted"] = true;
  EXPECT_TRUE(sameOrder(fries, printed));
  EXPECT_FALSE(mergeableLines(fries, printed)) << "printed and unprinted units stay apart";
}

TEST(LineMerging, MergedLineCostsWhatBothDid) {
  Json kept = orderedLine("tea", 3, 50, {{"buyingPrice", 10}, {"comment", "first"}});
  // The cost is averaged by quantity: (3 × 10 + 1 × 30) / 4 = 15. The kept line's comment stays.
  mergeInto(kept, orderedLine("tea", 1, 50, {{"buyingPrice", 30}, {"comment", "second"}}));
  EXPECT_EQ(kept["orderQuantity"], 4);
  EXPECT_EQ(kept["buyingPrice"], 15);
  EXPECT_EQ(kept["comment"], "first");
  Json uncosted = orderedLine("tea", 1, 50);
  mergeInto(uncosted, orderedLine("tea", 0.5, 50));
  EXPECT_EQ(uncosted["orderQuantity"], 1.5);
  // With no cost on either line none is made up; a 0 here would look like a known cost.
  EXPECT_FALSE(uncosted.contains("buyingPrice"));
}

TEST(LineMerging, CompressMergesOnlyTheSameOrders) {
  // The six lines become four: fries 1 + 2 and unprinted tea 2 + 1 merge at the place of their
  // first line, while rice and the printed tea stay on their own.
  Json bill = {{"invoiceNumber", "AB"},
               {"cart",
                {dish("fries", 1), orderedLine("tea", 2, 50), dish("rice", 1), dish("fries", 2),
                 orderedLine("tea", 1, 50, {{"cOPrinted", true}}), orderedLine("tea", 1, 50)}}};
  const Json compressed = compressBill(bill);
  EXPECT_EQ(compressed["invoiceNumber"], "AB");
  const Json& cart = compressed["cart"];
  ASSERT_EQ(cart.size(), 4u);
  EXPECT_EQ(cart[0], dish("fries", 3));
  EXPECT_EQ(cart[1], orderedLine("tea", 3, 50));
  EXPECT_EQ(cart[2], dish("rice", 1));
  EXPECT_EQ(cart[3], orderedLine("tea", 1, 50, {{"cOPrinted", true}}));
  EXPECT_DOUBLE_EQ(util::total(compressed), util::total(bill));
}

}  // namespace
}  // namespace vendrika
