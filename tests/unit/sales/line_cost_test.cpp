/*
 * Checks the cost of one unit of an ordered item, as lineBuyingPrice works it out. It starts from
 * the item's own cost, which is its buying price if untracked or the price of a usable stock lot
 * if tracked. To that it adds the cost of each linked item and chosen option times its quantity,
 * and does the same for their links in turn. The Catalogue supplies the linked items and the
 * reserved quantities that lower current stock.
 */
#include "ui/sales/line_cost.h"

#include "tests/unit/catalogue/link_ladder.h"
#include "ui/catalogue/item_links.h"

#include <gtest/gtest.h>

namespace vendrika {
namespace {

Json link(const char* id, double quantity) { return {{"itemID", id}, {"quantity", quantity}, {"name", id}}; }

Json untracked(const char* id, Json buyingPrice, Json links = Json::array()) {
  return {{"id", id}, {"trackStock", false}, {"buyingPrice", buyingPrice}, {"linkedItems", links}};
}

// The buying price of 999 is unlike any lot price in these tests, so it shows up in a result only
// when no lot could be used.
Json tracked(const char* id, Json stocks, Json links = Json::array()) {
  return {{"id", id}, {"trackStock", true}, {"buyingPrice", 999}, {"stocks", stocks}, {"sales", Json::array()},
          {"linkedItems", links}};
}

Json lot(double quantity, Json buyingPrice) { return {{"quantity", quantity}, {"buyingPrice", buyingPrice}}; }

TEST(LineCost, LinkedComponentsAddTheirCostToAnyDepth) {
  // 100 + 2 × 10 + 0.2 × 50 = 130; with each tracked unit using 1 of a 5-shilling part, 140.
  Json items = {untracked("dish", 100, {link("T", 2), link("U", 0.2)}), tracked("T", {lot(40, 10)}),
                             untracked("U", 50), untracked("V", 5)};
  EXPECT_DOUBLE_EQ(lineBuyingPrice(items[0], Catalogue(items, Reservations())), 130);
  // The link multiplies through: 100 + 2 × (10 + 5) + 0.2 × 50 = 140.
  items[1]["linkedItems"] = {link("V", 1)};
  EXPECT_DOUBLE_EQ(lineBuyingPrice(items[0], Catalogue(items, Reservations())), 140);
}

TEST(LineCost, UsableLotIsTheFirstPositiveCostedLotWithinCurrentStock) {
  struct Case {
    const char* name;
    Json stocks;
    double reserved;
    double unitCost;
  };
  // Current stock is the sum of the quantities less what is reserved. In the second case 10 + 5 −
  // 8 = 7, so the lot of 10 is passed over for the lot of 5 at 9. Reserving 6 of 15 leaves 9 and
  // has the same effect. In the last case only 1 is left, no lot fits, and the item's own 999
  // counts. A price stored as text, "12", is read as a number.
  const Case cases[] = {
      {"first lot", {lot(10, 7), lot(5, 9)}, 0, 7},
      {"lot above current stock is skipped", {lot(10, 7), lot(5, 9), lot(-8, 7)}, 0, 9},
      {"open lines lower the current stock", {lot(10, 7), lot(5, 9)}, 6, 9},
      {"lot without a price", {lot(3, nullptr), lot(2, 0), lot(1, "12")}, 0, 12},
      {"draws are not lots", {lot(-2, 8), lot(6, 4), lot(3, 1)}, 0, 4},
      {"no usable lot: own buying price", {lot(10, 7), lot(-9, nullptr)}, 0, 999},
  };
  for (const Case& c : cases) {
    const Json items = {tracked("S", c.stocks)};
    const Reservations reserved({}, {{{"id", "S"}, {"orderQuantity", c.reserved}}});
    EXPECT_DOUBLE_EQ(lineBuyingPrice(items[0], Catalogue(items, reserved)), c.unitCost) << c.name;
  }
}

// Only the ordered item falls back on its own buying price. Here T's 999 is left out and just its
// link counts: 2 × 1 × 5 = 10.
TEST(LineCost, ComponentWithoutUsableLotAddsOnlyItsLinks) {
  const Json items = {untracked("dish", 0, {link("T", 2)}), tracked("T", {lot(40, nullptr)}, {link("V", 1)}),
                                   untracked("V", 5)};
  EXPECT_DOUBLE_EQ(lineBuyingPrice(items[0], Catalogue(items, Reservations())), 10);
}

TEST(LineCost, ChosenOptionsCountAndMissingComponentsAddNothing) {
  Json dish = untracked("dish", 100, {link("gone", 3)});
  dish["linkedOptions"] = {{{"name", "Side"}, {"options", {link("chips", 1), link("rice", 1)}}, {"selected", link("rice", 2)}},
                           {{"name", "Drink"}, {"options", {link("removed", 1), link("chips", 1)}}, {"selected", link("removed", 1)}},
                           {{"name", "Sauce"}, {"options", {link("chips", 1), link("rice", 1)}}}};
  const Json items = {dish, untracked("chips", 30), untracked("rice", 20)};
  // 100 + 2 × 20 = 140: the missing link and the removed drink add nothing, nor does the sauce
  // group without a choice.
  EXPECT_DOUBLE_EQ(lineBuyingPrice(dish, Catalogue(items, Reservations())), 140);
}

TEST(LineCost, StoredCycleCountsEachItemOncePerPath) {
  // From A the walk takes B and then C. The links back to A and from C to B are dropped, as both
  // items are already on the path.
  const Json items = {untracked("A", 1, {link("B", 1)}), untracked("B", 10, {link("A", 1), link("C", 2)}),
                                   untracked("C", 100, {link("B", 1)})};
  EXPECT_DOUBLE_EQ(lineBuyingPrice(items[0], Catalogue(items, Reservations())), 1 + 10 + 2 * 100);
}

TEST(LineCost, ALadderOfLinksCostsEachComponentOnceForAllItsChains) {
  // Each of the ladder's items is one unit of a dish at 5 shillings.
  Json items = {untracked("dish", 100, testing::ladderLinks(1))};
  testing::forEachLadderItem(kMaxLinkDepth, [&](const std::string& id, Json links) {
    items.push_back(untracked("", 5, std::move(links)));
    items.back()["id"] = id;
  });
  EXPECT_DOUBLE_EQ(lineBuyingPrice(items[0], Catalogue(items, Reservations())), 100 + 2 * kMaxLinkDepth * 5);
}

TEST(LineCost, AnEditedPendingLineIsCostedFromItsCatalogueItemAgain) {
  // The pending line's `buyingPrice` already holds the cost of its links; costing the line again
  // must not add them a second time on every edit.
  const Json items = {untracked("dish", 100, {link("side", 1)}), untracked("side", 20),
                      tracked("soda", {lot(5, nullptr)}, {link("side", 1)})};
  const Catalogue catalogue(items, Reservations());
  const std::pair<Json, double> cases[] = {{items[0], 120}, {items[2], 999 + 20}};
  for (const auto& [item, unitCost] : cases) {
    // Keeps the item's id, by which the catalogue item is found. Costing from the line's own price
    // instead would turn the dish's 120 into 140 on the second edit.
    Json line = item;
    for (int edit = 0; edit < 3; ++edit) {
      line["buyingPrice"] = lineBuyingPrice(line, catalogue);
      EXPECT_DOUBLE_EQ(num(line, "buyingPrice"), unitCost) << text(item, "id") << " after edit " << edit;
    }
  }
  // An ad-hoc line has no catalogue item, so the price on the line itself is its cost.
  const Json adHoc = {{"id", "1700000000000"}, {"unique", true}, {"trackStock", false}, {"buyingPrice", 35}};
  EXPECT_DOUBLE_EQ(lineBuyingPrice(adHoc, catalogue), 35);
}

TEST(LineCost, UnsetBuyingPriceCountsZero) {
  const Json items = {{{"id", "adhoc"}, {"trackStock", false}}};
  EXPECT_DOUBLE_EQ(lineBuyingPrice(items[0], Catalogue(items, Reservations())), 0);
}

}  // namespace
}  // namespace vendrika
