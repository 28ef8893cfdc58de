/*
 * Checks whether a line may be added to a bill, and what the user is told if not. Each test builds
 * item records, puts them in a Catalogue with any reserved quantities, and passes bill, item,
 * quantity and price to checkOrderLine. The resulting LineCheck holds the alerts, none when the
 * line is accepted, and the values to put back into refused inputs. Stock is tested for the item
 * itself and, through its links and chosen options, for the items it uses. Lines typed in by hand
 * go through checkAdHocLine instead, which needs no catalogue.
 */
#include "ui/sales/line_acceptance.h"

#include "tests/unit/catalogue/link_ladder.h"
#include "ui/catalogue/item_links.h"

#include <gtest/gtest.h>

namespace vendrika {
namespace {

const Json kOpenBill = {{"active", true}, {"cart", Json::array()}};

// The name equals the id, so an alert that names a linked item can be matched by its id.
Json link(const char* id, double quantity) { return {{"itemID", id}, {"quantity", quantity}, {"name", id}}; }

// At a marked price of 100 and a maximum discount of 10, the lowest accepted price is 90.
Json soda(double stock) {
  return {{"id", "soda"}, {"name", "Soda"}, {"trackStock", true}, {"priceVary", false}, {"markedPrice", 100},
          {"maximumDiscount", 10}, {"stocks", {{{"quantity", stock}}}}, {"sales", Json::array()}};
}

// The chosen side asks for 2 chips where its option offers 1, so a test can tell that the quantity
// of the choice is the one used. The chosen sauce, "gone", is put in no test's catalogue.
Json steak() {
  return {{"id", "steak"},
          {"name", "Steak"},
          {"trackStock", false},
          {"priceVary", true},
          {"markedPriceFrom", 800},
          {"markedPriceTo", 1200},
          {"linkedItems", {link("beef", 0.25)}},
          {"linkedOptions",
           {{{"name", "Side"}, {"options", {link("chips", 1), link("rice", 1)}}, {"selected", link("chips", 2)}},
            {{"name", "Sauce"}, {"options", {link("pepper", 1), link("gone", 1)}}, {"selected", link("gone", 1)}}}}};
}

// Has no price of its own; a test that orders such an item directly sets `markedPrice` first.
Json stockOf(const char* id, double stock) {
  return {{"id", id}, {"name", id}, {"trackStock", true}, {"stocks", {{{"quantity", stock}}}}, {"sales", Json::array()}};
}

// Both lists follow the order of the alerts, so equal positions belong to the same alert.
struct Refusal {
  std::vector<std::string> subHeaders;
  std::vector<std::string> messages;
};

Refusal refusalOf(const LineCheck& check) {
  Refusal refusal;
  for (const AlertText& alert : check.alerts) {
    refusal.subHeaders.push_back(alert.subHeader);
    refusal.messages.push_back(alert.message);
  }
  return refusal;
}

TEST(LineAcceptance, FixedPriceItemChecksInOrder) {
  struct Case {
    const char* name;
    Json bill;
    double stock, reserved, quantity, price;
    std::vector<std::string> subHeaders;
    std::vector<std::string> messages;
  };
  const Json settled = {{"active", false}};
  // With 10 in stock and 7 reserved, 3 are available: 3 pass and 4 do not. A price of 89 is a
  // discount of 11, one above the maximum. The 1e16 case has a stock of 1e308 so that the stock
  // check passes and the quantity limit is what refuses it. The settled bill comes with zeros
  // everywhere, yet only the bill is reported.
  const Case cases[] = {
      {"accepted", kOpenBill, 10, 0, 2, 95, {}, {}},
      {"settled bill first", settled, 0, 0, 0, 0, {"The bill is already closed"}, {"open a new one instead"}},
      {"more than available", kOpenBill, 10, 7, 4, 100,
       {"The Quantity is more than the available stock"}, {"kindly ask stock manager to add it first"}},
      {"exactly what is available", kOpenBill, 10, 7, 3, 100, {}, {}},
      {"zero quantity", kOpenBill, 10, 0, 0, 100, {"Invalid Quantity"}, {""}},
      {"negative quantity", kOpenBill, 10, 0, -1, 100, {"Invalid Quantity"}, {""}},
      {"zero price", kOpenBill, 10, 0, 1, 0, {"Invalid Selling Price"}, {""}},
      {"negative price", kOpenBill, 10, 0, 1, -100, {"Invalid Selling Price"}, {""}},
      {"discount above the maximum", kOpenBill, 10, 0, 1, 89, {"Too much discount"}, {"Increase the selling price"}},
      {"discount at the maximum", kOpenBill, 10, 0, 1, 90, {}, {}},
      {"a quantity no shop sells", kOpenBill, 1e308, 0, 1e16, 100, {"Invalid Quantity"},
       {"Enter a quantity of at most 1,000,000"}},
      {"a price no shop charges", kOpenBill, 10, 0, 1, 1e9, {"Invalid Selling Price"},
       {"Enter an amount of at most 100,000,000 Ksh"}},
  };
  for (const Case& c : cases) {
    const Json items = {soda(c.stock)};
    // The reserved quantity is given as another open line for the same item, which lowers what is
    // available without changing the stock record.
    const Catalogue catalogue(items, Reservations({}, {{{"id", "soda"}, {"orderQuantity", c.reserved}}}));
    const LineCheck check = checkOrderLine(c.bill, items[0], c.quantity, c.price, catalogue);
    EXPECT_EQ(refusalOf(check).subHeaders, c.subHeaders) << c.name;
    EXPECT_EQ(refusalOf(check).messages, c.messages) << c.name;
    for (const AlertText& alert : check.alerts) {
      EXPECT_EQ(alert.header, "Failed to add order!") << c.name;
      EXPECT_EQ(alert.buttons, std::vector<std::string>{"okay"}) << c.name;
    }
  }
}

TEST(LineAcceptance, DiscountAndRangeAreComparedToTheCent) {
  // 1.10 − 1.00 is 0.10000000000000009 in doubles: a discount of exactly the maximum 0.10.
  Json bun = {{"id", "bun"}, {"trackStock", false}, {"markedPrice", 1.10}, {"maximumDiscount", 0.10}};
  // 0.1 + 0.2 is slightly above 0.3, and 0.1 * 7 slightly above 0.7. Without rounding, both ends
  // of this range would refuse a price equal to them.
  Json tea = {{"id", "tea"}, {"trackStock", false}, {"priceVary", true}, {"markedPriceFrom", 0.1 + 0.2},
              {"markedPriceTo", 0.7}};
  const Json items = {bun, tea};
  const Catalogue catalogue(items, Reservations());
  const struct {
    const Json& item;
    double price;
    bool accepted;
  } cases[] = {
      {bun, 1.00, true}, {bun, 0.99, false}, {tea, 0.3, true}, {tea, 0.29, false}, {tea, 0.1 * 7, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(checkOrderLine(kOpenBill, c.item, 1, c.price, catalogue).accepted(), c.accepted)
        << text(c.item, "id") << " at " << c.price;
}

TEST(LineAcceptance, RefusedInputsAreResetToTheirDefaults) {
  const Json items = {soda(10), steak()};
  const Catalogue catalogue(items, Reservations());
  // A refused quantity goes back to 1. A refused price goes back to the marked price, or to the
  // upper end of the range when the price varies, here 1200.
  EXPECT_EQ(checkOrderLine(kOpenBill, items[0], 0, 100, catalogue).quantityReset, 1);
  EXPECT_EQ(checkOrderLine(kOpenBill, items[0], 1, 0, catalogue).priceReset, 100);
  // Links and options are removed so that only the price can refuse the steak.
  Json plainSteak = items[1];
  plainSteak.erase("linkedItems");
  plainSteak.erase("linkedOptions");
  EXPECT_EQ(checkOrderLine(kOpenBill, plainSteak, 1, 0, catalogue).priceReset, 1200);
  EXPECT_TRUE(checkOrderLine(kOpenBill, items[0], 1, 100, catalogue).accepted());
}

TEST(LineAcceptance, PriceRangeBoundsAreInclusive) {
  Json plainSteak = steak();
  plainSteak.erase("linkedItems");
  plainSteak.erase("linkedOptions");
  const Json items = {plainSteak};
  const Catalogue catalogue(items, Reservations());
  const std::pair<double, bool> cases[] = {{799, false}, {800, true}, {1200, true}, {1201, false}};
  for (const auto& [price, accepted] : cases) {
    const LineCheck check = checkOrderLine(kOpenBill, plainSteak, 1, price, catalogue);
    EXPECT_EQ(check.accepted(), accepted) << price;
    if (!accepted) {
      EXPECT_EQ(check.alerts[0].subHeader, "The selling price is not within the marked price range");
    }
  }
}

TEST(LineAcceptance, LinksAndOptionGroupsShowEveryAlertTogether) {
  Json order = steak();
  order["linkedOptions"][1].erase("selected");
  // Beef is exactly enough at 0.5 and raises no alert, while chips are one short with 3 of 4. The
  // price of 0 passed below is invalid as well, which makes its missing reset meaningful.
  const Json items = {order, stockOf("beef", 0.5), stockOf("chips", 3), stockOf("rice", 9), stockOf("pepper", 9)};
  const Catalogue catalogue(items, Reservations());
  // 2 steaks need 0.5 beef and 4 chips; the sauce has no choice.
  const LineCheck check = checkOrderLine(kOpenBill, order, 2, 0, catalogue);
  ASSERT_EQ(check.alerts.size(), 2u);
  EXPECT_EQ(check.alerts[0].header, "Failed to add order !chips is linked to this item");
  EXPECT_EQ(check.alerts[1], (AlertText{"Failed to add order!", "Option not selected!", "Kindly select Sauce to continue", {"okay"}}));
  EXPECT_FALSE(check.priceReset);  // the price check comes after and is not reached
}

TEST(LineAcceptance, OptionWhoseItemWasRemovedIsNotTested) {
  // Beef needs 0.25 of 1 and chips 2 of 2, so the sauce that is not in the catalogue is the only
  // thing left that could refuse the line.
  const Json items = {steak(), stockOf("beef", 1), stockOf("chips", 2)};
  EXPECT_TRUE(checkOrderLine(kOpenBill, items[0], 1, 1000, Catalogue(items, Reservations())).accepted());
}

TEST(LineAcceptance, LinkBackToTheOrderedItemEndsTheCheck) {
  Json order = stockOf("A", 5);
  order["markedPrice"] = 10;
  order["linkedItems"] = {link("B", 1)};
  Json b = stockOf("B", 5);
  // Following this link would ask for 100 of A with 5 in stock. The line is accepted only because
  // the walk stops on coming back to A.
  b["linkedItems"] = {link("A", 100)};
  const Json items = {order, b};
  EXPECT_TRUE(checkOrderLine(kOpenBill, order, 1, 10, Catalogue(items, Reservations())).accepted());
}

TEST(LineAcceptance, ALadderOfLinksIsCheckedOnceForEachItem) {
  // Its stock of 10 covers both orders below, so the ordered item adds no alert of its own to the
  // count.
  Json order = stockOf("top", 10);
  order["markedPrice"] = 10;
  order["linkedItems"] = testing::ladderLinks(1);
  Json items = {order};
  testing::forEachLadderItem(kMaxLinkDepth, [&](const std::string& id, Json links) {
    // Each ladder item holds 3, so ordering 3 just passes and ordering 4 is one too many on all of
    // them.
    items.push_back(stockOf(id.c_str(), 3));
    items.back()["linkedItems"] = std::move(links);
  });
  const Catalogue catalogue(items, Reservations());
  EXPECT_TRUE(checkOrderLine(kOpenBill, order, 3, 10, catalogue).accepted());
  // Every item of the ladder takes 4: one alert each, not one for each chain that reaches it.
  EXPECT_EQ(checkOrderLine(kOpenBill, order, 4, 10, catalogue).alerts.size(), 2 * kMaxLinkDepth);
}

TEST(LineAcceptance, AdHocLineNeedsANameAndAPriceAboveZero) {
  // An empty name or price has a header of its own; a price that is filled in but not a usable
  // amount gets the general one. 1e308 is a valid number but far above the highest price allowed.
  const struct {
    const char* name;
    const char* price;
    const char* header;
  } cases[] = {
      {"Corkage", "250", ""},
      {"", "250", "Error: 726: Item Name can't be empty"},
      {"Corkage", "", "Error: 726: Item sellingPrice can't be empty"},
      {"Corkage", "0", "Failed to add order!"},
      {"Corkage", "-250", "Failed to add order!"},
      {"Corkage", "abc", "Failed to add order!"},
      {"Corkage", "1e308", "Failed to add order!"},
  };
  for (const auto& c : cases) {
    const auto refusal = checkAdHocLine(c.name, c.price);
    // No refusal is written as an empty header, so accepted lines fit in the same table.
    EXPECT_EQ(refusal ? refusal->header : std::string(), c.header) << c.name << " at " << c.price;
    if (refusal && refusal->header == "Failed to add order!") EXPECT_EQ(refusal->subHeader, "Invalid Selling Price");
  }
}

}  // namespace
}  // namespace vendrika
