/*
 * Checks the walk along links between catalogue items: whether stock covers an order and
 * everything it uses, how far links may be followed, whether a new link would close a loop, and
 * which items lead to a given one. The tests build items as Json, wrap them in a Catalogue with
 * Reservations (or a RecordList for the reverse search), and compare results exactly. Stock checks
 * return one alert per short item, so an empty list means the order passes. Options are treated
 * differently by the stock walk and the cycle search, and the fixtures pin down both.
 */
#include "ui/catalogue/item_links.h"

#include "tests/unit/catalogue/link_ladder.h"
#include "ui/catalogue/item.h"

#include <gtest/gtest.h>

namespace vendrika {
namespace {

// The quantity is what one unit of the linking item takes, so the walk multiplies it by the
// quantity needed of that item.
Json link(const char* id, double quantity) { return {{"itemID", id}, {"quantity", quantity}, {"name", id}}; }

// With a single stock entry and no sales, the available quantity is exactly `stock` until a
// reservation lowers it. The name equals the id, so alert texts can be matched by id.
Json tracked(const char* id, double stock, Json links = Json::array()) {
  return {{"id", id}, {"name", id}, {"trackStock", true}, {"stocks", {{{"quantity", stock}}}}, {"sales", Json::array()},
          {"linkedItems", links}};
}

// Keeps the order of the alerts, so comparisons check the order of the walk as well as which items
// fell short.
std::vector<std::string> headers(const std::vector<AlertText>& alerts) {
  std::vector<std::string> out;
  for (const AlertText& alert : alerts) out.push_back(alert.header);
  return out;
}

TEST(LinkedStock, ChecksEachLinkForTheLinkQuantityTimesTheOrderedQuantity) {
  // A uses 2 B per unit, B uses 0.5 C: 3 A need 6 B and 3 C.
  struct Case {
    double stockB, stockC;
    std::vector<std::string> failing;
  };
  // A shortage does not end the walk. With 5.9 B against 6 needed, C is still checked for 6 × 0.5
  // = 3 and passes; with 0 of both, each gets its alert. The need for C follows from the B
  // required, not from the B in stock.
  const Case cases[] = {
      {6, 3, {}},
      {5.9, 3, {"Failed to add order !B is linked to this item"}},
      {6, 2, {"Failed to add order !C is linked to this item"}},
      {0, 0, {"Failed to add order !B is linked to this item", "Failed to add order !C is linked to this item"}},
  };
  for (const Case& c : cases) {
    // A holds 100 for an order of 3, so it adds no alert of its own.
    const Json items = {tracked("A", 100, {link("B", 2)}), tracked("B", c.stockB, {link("C", 0.5)}),
                                     tracked("C", c.stockC)};
    const Catalogue catalogue(items, Reservations());
    EXPECT_EQ(headers(isStockEnoughInLinkedItem(items[0], 3, catalogue)), c.failing) << c.stockB << "/" << c.stockC;
  }
}

TEST(LinkedStock, AlertCarriesTheStockTexts) {
  // Gin has no links: the ordered item is itself part of the check, and its alert uses the same
  // "linked" wording.
  const Json items = {tracked("Gin", 0)};
  const auto alerts = isStockEnoughInLinkedItem(items[0], 1, Catalogue(items, Reservations()));
  // Stops the test here if there is no alert, since alerts[0] would then read past the end.
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], (AlertText{"Failed to add order !Gin is linked to this item",
                                  "The Quantity required is more than the available stock",
                                  "kindly ask stock manager to add it first",
                                  {"okay"}}));
}

TEST(LinkedStock, OpenLinesReduceWhatIsAvailableAndEqualQuantityPasses) {
  const Json items = {tracked("B", 10)};
  // The active cart holds 4 of the 10 B, which leaves 6: an order of 6 passes and one of 7 gives
  // an alert.
  const Reservations reserved({{{"active", true}, {"cart", {{{"id", "B"}, {"orderQuantity", 4}}}}}}, {});
  const Catalogue catalogue(items, reserved);
  EXPECT_TRUE(isStockEnoughInLinkedItem(items[0], 6, catalogue).empty());
  EXPECT_EQ(isStockEnoughInLinkedItem(items[0], 7, catalogue).size(), 1u);
}

TEST(LinkedStock, SkipsDeletedLinksUntrackedItemsAndOptionsOfLinkedItems) {
  Json withOption = tracked("B", 10);
  // C has no stock and D is not among the items, so following this option, even the selected one,
  // could not pass unnoticed: C would raise an alert.
  withOption["linkedOptions"] = {{{"name", "Side"}, {"options", {link("C", 5), link("D", 5)}}, {"selected", link("C", 5)}}};
  const Json items = {tracked("A", 10, {link("gone", 1), link("B", 1), link("U", 9)}), withOption,
                                   tracked("C", 0), {{"id", "U"}, {"name", "U"}, {"trackStock", false}}};
  EXPECT_TRUE(isStockEnoughInLinkedItem(items[0], 1, Catalogue(items, Reservations())).empty());
}

TEST(LinkedStock, StoredCycleEndsTheWalkAtTheRepeatedItem) {
  // Both items are at 0, so each visit that counts shows up as an alert; exactly two prove that A
  // is not checked again when B leads back to it.
  const Json items = {tracked("A", 0, {link("B", 1)}), tracked("B", 0, {link("A", 1)})};
  EXPECT_EQ(headers(isStockEnoughInLinkedItem(items[0], 1, Catalogue(items, Reservations()))),
            (std::vector<std::string>{"Failed to add order !A is linked to this item",
                                      "Failed to add order !B is linked to this item"}));
}

TEST(LinkedStock, SharedComponentIsCheckedOnceForWhatEveryChainTakes) {
  // A diamond is no cycle: D is reached through B and through C, and gives 1 to each.
  for (const auto& [stockD, alerts] : {std::pair{2.0, 0u}, std::pair{1.0, 1u}, std::pair{0.0, 1u}}) {
    // One A needs 1 D through B and 1 through C, 2 together. A stock of 1 would satisfy either
    // chain alone but must fail, and a stock of 0 must give one alert, not two.
    const Json items = {tracked("A", 9, {link("B", 1), link("C", 1)}), tracked("B", 9, {link("D", 1)}),
                        tracked("C", 9, {link("D", 1)}), tracked("D", stockD)};
    EXPECT_EQ(isStockEnoughInLinkedItem(items[0], 1, Catalogue(items, Reservations())).size(), alerts) << stockD;
  }
}

// The ladder of link_ladder.h with `stockOfEach` on every rung.
Json ladder(std::size_t rungs, double stockOfEach) {
  // The top comes first because the tests order items[0], and its stock of 100 keeps it out of the
  // alerts they count.
  Json items = {tracked("top", 100, testing::ladderLinks(1))};
  testing::forEachLadderItem(rungs, [&](const std::string& id, Json links) {
    Json item = tracked("", stockOfEach, std::move(links));
    // Replaces the empty id and name given to tracked() with the id of this rung's item.
    item["id"] = item["name"] = id;
    items.push_back(std::move(item));
  });
  return items;
}

TEST(LinkedStock, ALadderOfLinksIsWalkedOnceForEachItem) {
  const Json items = ladder(kMaxLinkDepth, 6);
  const Catalogue catalogue(items, Reservations());
  const Json& topLinks = items[0]["linkedItems"];
  // Passes the links as pointers into items. The result covers only what is reached through them,
  // not the top itself, hence two items for each rung.
  const LinkedQuantities reached = linkedQuantities(catalogue, "top", {&topLinks[0], &topLinks[1]}, 6);
  ASSERT_FALSE(reached.beyondBounds);
  ASSERT_EQ(reached.items.size(), 2 * kMaxLinkDepth);
  for (const LinkedQuantity& linked : reached.items) EXPECT_EQ(linked.quantity, 6) << itemId(*linked.item);

  // Each linked item is needed 6 times for 6 tops, which equals its stock; a seventh top leaves
  // all of them short.
  EXPECT_TRUE(isStockEnoughInLinkedItem(items[0], 6, catalogue).empty());
  // One alert for each item short of stock, not one for each chain that reaches it.
  EXPECT_EQ(isStockEnoughInLinkedItem(items[0], 7, catalogue).size(), 2 * kMaxLinkDepth);
}

TEST(LinkedStock, LinksBeyondTheBoundsAreRefusedNotWalked) {
  // The numbers 32 and 200 are written out here, so this text must change together with
  // kMaxLinkDepth and kMaxOrderLinks.
  const AlertText refusal{"Failed to add order!", "The links of top reach too far",
                          "an order can follow links at most 32 deep and at most 200 links in all: kindly ask stock "
                          "manager to change them",
                          {"okay"}};
  // One rung too deep.
  const Json deep = ladder(kMaxLinkDepth + 1, 100);
  EXPECT_EQ(isStockEnoughInLinkedItem(deep[0], 1, Catalogue(deep, Reservations())), std::vector<AlertText>{refusal});
  // One link too many: the same component linked again and again, each link a quantity of its own.
  Json many = Json::array({tracked("top", 100), tracked("part", 1e9)});
  for (std::size_t i = 0; i < kMaxOrderLinks; ++i) many[0]["linkedItems"].push_back(link("part", 1 + i));
  const Catalogue within(many, Reservations());
  // Exactly kMaxOrderLinks links are still allowed, and linksWithinBounds must agree with the
  // stock check on both sides of the limit.
  EXPECT_TRUE(isStockEnoughInLinkedItem(many[0], 1, within).empty());
  EXPECT_TRUE(linksWithinBounds(many[0], within));
  many[0]["linkedItems"].push_back(link("part", 0.5));
  const Catalogue beyond(many, Reservations());
  EXPECT_EQ(isStockEnoughInLinkedItem(many[0], 1, beyond), std::vector<AlertText>{refusal});
  EXPECT_FALSE(linksWithinBounds(many[0], beyond));
  // The count covers links actually followed: given just one of the stored links, the walk stays
  // within bounds although the item holds one too many.
  EXPECT_EQ(linkedQuantities(beyond, "top", {&many[0]["linkedItems"][0]}, 1).items.size(), 1u)
      << "the bounds are the walk's";
}

TEST(LinkCycles, RefusesLinksThatLeadBackToTheItem) {
  Json withOption = tracked("M", 1);
  // M leads to A only through this option. Unlike the stock walk, which ignores the options of
  // linked items, the cycle search has to follow them.
  withOption["linkedOptions"] = {{{"name", "Side"}, {"options", {link("X", 1), link("A", 1)}}}};
  const Json items = {tracked("A", 1), tracked("B", 1, {link("C", 1)}), tracked("C", 1, {link("A", 1)}),
                                   withOption, tracked("X", 1, {link("X", 1)}), tracked("Free", 1)};
  const Catalogue catalogue(items, Reservations());
  // `closes` tells whether adding a link from `item` to `linked` would make a loop, that is,
  // whether `linked` already leads to `item`.
  struct Case {
    const char* item;
    const char* linked;
    bool closes;
  };
  const Case cases[] = {
      {"A", "A", true},      // to itself
      {"A", "C", true},      // C already uses A
      {"A", "B", true},      // through B and C
      {"A", "M", true},      // through an option of M
      {"A", "Free", false},  //
      {"C", "B", true},      // B uses C
      {"B", "A", false},     // A uses nothing
      {"A", "X", false},     // X's own stored cycle does not reach A, and the search ends
      {"A", "gone", false},  // an item that is not loaded leads nowhere
  };
  for (const Case& c : cases) EXPECT_EQ(linkClosesCycle(c.item, c.linked, catalogue), c.closes) << c.item << " -> " << c.linked;
}

TEST(LinkCycles, ItemsReachingAnItemAreTheItemsWhoseOrdersWalkToIt) {
  // An option counts only on the ordered item: an item that uses one offering the soda does not
  // reach it.
  Json combo = tracked("combo", 1, {link("burger", 1)});
  // The soda option makes combo reach ice through soda. The meal uses combo but cannot choose its
  // drink, so it reaches burger and not ice.
  combo["linkedOptions"] = {{{"name", "Drink"}, {"options", {link("soda", 1), link("juice", 1)}}}};
  Json meal = tracked("meal", 1, {link("combo", 1)});
  const Json items = {tracked("soda", 1, {link("ice", 1)}), tracked("ice", 1), combo, meal,
                      tracked("float", 1, {link("soda", 1)}), tracked("party", 1, {link("float", 2)}),
                      tracked("burger", 1)};
  // Holds pointers into items, which therefore has to outlive both the records and the list.
  RecordList::Records records;
  for (const Json& item : items) records.push_back(&item);
  const RecordList list(records);
  // Order counts here: soda, float and party follow the plain links upwards, and combo, reached by
  // its own option, comes last although it precedes float in the records. The item asked about is
  // not listed.
  EXPECT_EQ(itemsReaching("ice", list), (std::vector<std::string>{"soda", "float", "party", "combo"}));
  EXPECT_EQ(itemsReaching("burger", list), (std::vector<std::string>{"combo", "meal"}));
  EXPECT_TRUE(itemsReaching("party", list).empty());
}

}  // namespace
}  // namespace vendrika
