/*
 * Checks the list of pending lines that a user builds up before confirming an order. addOrder
 * checks a line against the catalogue, then adds it, merges it with the same order already in the
 * list, or puts it in place of the line being edited. The fixture's `unsavedItems` is both that
 * list and the source of the catalogue's reserved quantities, so each line added reduces what the
 * next can take. The remaining tests remove lines, empty the list, and open an item again from a
 * bill.
 */
#include "ui/sales/pending_order.h"

#include "tests/unit/sales/bill_store_fixture.h"
#include "ui/sales/cart_line.h"

namespace vendrika {
namespace {

using testing::link;

const Json kOpenBill = {{"active", true}, {"cart", Json::array()}};

// Soda is tracked with 5 in stock; a burger comes with fries or rice.
class PendingOrderTest : public ::testing::Test {
 protected:
  Json items = {{{"id", "soda"}, {"name", "Soda"}, {"trackStock", true}, {"markedPrice", 60},
                 {"stocks", {{{"quantity", 5}, {"buyingPrice", 30}}}}, {"sales", Json::array()}},
                {{"id", "burger"}, {"name", "Burger"}, {"trackStock", false}, {"markedPrice", 400}, {"buyingPrice", 150},
                 {"linkedOptions", {{{"name", "Side"}, {"options", {link("fries", 1), link("rice", 1)}}}}}}};
  Json unsavedItems = Json::array();
  std::int64_t now = 1700000000000;

  // Built anew on each call so that the reservations match the pending lines at that moment.
  Catalogue catalogue() const { return Catalogue(items, Reservations({}, unsavedItems)); }
  Json burgerWith(const char* side) const {
    Json line = items[1];
    line["linkedOptions"][0]["selected"] = link(side, 1);
    return line;
  }
  LineCheck add(const Json& line, OrderInputs inputs, std::optional<PendingLineEdit> edited = {}) {
    // Moves the clock with each attempt, refused ones included, so that every line's `orderTime`
    // tells which call made it.
    ++now;
    return addOrder(unsavedItems, kOpenBill, line, inputs, catalogue(), now, edited);
  }
  // Sums up each line as its id, with "+" and the chosen side if there is one, and its quantity,
  // in list order.
  std::vector<std::pair<std::string, double>> lines() const {
    std::vector<std::pair<std::string, double>> all;
    for (const Json& line : unsavedItems) {
      const Json& side = line["linkedOptions"].is_array() ? line["linkedOptions"][0]["selected"]["itemID"] : Json("");
      all.emplace_back(text(line, "id") + (text(side).empty() ? "" : "+" + text(side)), num(line, "orderQuantity"));
    }
    return all;
  }
};

TEST_F(PendingOrderTest, AcceptedLineCarriesItsOrderFields) {
  ASSERT_TRUE(add(items[0], {2, 55, "cold"}).accepted());
  const Json& line = unsavedItems[0];
  EXPECT_EQ(line["sellingPrice"], 55);
  EXPECT_EQ(line["orderTime"], now);
  EXPECT_EQ(line["comment"], "cold");
  // 30 is the price of the stock lot, as soda has no buying price of its own.
  EXPECT_EQ(line["buyingPrice"], 30);
  EXPECT_EQ(line["orderQuantity"], 2);
  EXPECT_EQ(line["functionFromCart"], false);
}

TEST_F(PendingOrderTest, PickingAgainMergesOnlyTheSameOrder) {
  add(burgerWith("fries"), {1, 400, ""});
  add(burgerWith("rice"), {1, 400, ""});
  add(burgerWith("fries"), {2, 400, ""});
  add(burgerWith("fries"), {1, 400, "no salt"});
  add(burgerWith("fries"), {1, 380, ""});
  // The third pick joins the first, 1 + 2 = 3. The last two differ from it by comment and by
  // price, so they stay separate.
  EXPECT_EQ(lines(), (std::vector<std::pair<std::string, double>>{
                         {"burger+fries", 3}, {"burger+rice", 1}, {"burger+fries", 1}, {"burger+fries", 1}}));
  // Five calls were made, so the third one ran at `now` - 2.
  EXPECT_EQ(unsavedItems[0]["orderTime"], now - 2) << "the later pick takes the earlier line's place";
}

TEST_F(PendingOrderTest, NegativeOrZeroPriceIsRefused) {
  for (double price : {0.0, -60.0}) {
    const LineCheck check = add(items[0], {1, price, ""});
    ASSERT_FALSE(check.accepted()) << price;
    EXPECT_EQ(check.alerts[0].subHeader, "Invalid Selling Price");
    EXPECT_EQ(check.priceReset, 60);
  }
  EXPECT_TRUE(unsavedItems.empty());
}

TEST_F(PendingOrderTest, EditedLineIsNotCountedAndARefusalPutsItBack) {
  add(burgerWith("rice"), {1, 400, ""});
  add(items[0], {4, 60, ""});
  add(burgerWith("fries"), {1, 400, ""});
  // An edit is named by the line's position and a copy of the line as it was.
  const PendingLineEdit soda{1, unsavedItems[1]};

  // 4 of the 5 sodas are pending on this very line: editing it to 5 is within stock.
  ASSERT_TRUE(add(soda.line, {5, 60, ""}, soda).accepted());
  EXPECT_EQ(lines(), (std::vector<std::pair<std::string, double>>{{"burger+rice", 1}, {"soda", 5}, {"burger+fries", 1}}));
  // Marks a line that came from an edit; a newly picked one has false here.
  EXPECT_EQ(unsavedItems[1]["functionFromCart"], true);

  // Taken again because the first edit changed the line. Asking for 6 exceeds the stock of 5 even
  // with the line's own units set aside.
  const PendingLineEdit edited{1, unsavedItems[1]};
  const LineCheck refused = add(edited.line, {6, 60, ""}, edited);
  EXPECT_EQ(refused.alerts[0].subHeader, "The Quantity is more than the available stock");
  EXPECT_EQ(unsavedItems[1], edited.line) << "a refused edit leaves the line where it was";
  EXPECT_EQ(unsavedItems.size(), 3u);
}

TEST_F(PendingOrderTest, EditedLineThatBecomesTheSameAsAnotherMergesWithIt) {
  add(burgerWith("rice"), {1, 400, ""});
  add(burgerWith("fries"), {2, 400, ""});
  const PendingLineEdit rice{0, unsavedItems[0]};
  // Changing the side to fries makes both lines the same order, so 1 joins the other line's 2 and
  // one line of 3 remains.
  ASSERT_TRUE(add(burgerWith("fries"), {1, 400, ""}, rice).accepted());
  EXPECT_EQ(lines(), (std::vector<std::pair<std::string, double>>{{"burger+fries", 3}}));
}

TEST_F(PendingOrderTest, DeletingAPendingLineRemovesThatLineOnly) {
  add(burgerWith("fries"), {1, 400, ""});
  add(burgerWith("rice"), {1, 400, ""});
  deleteItem(unsavedItems, {1, unsavedItems[1]});
  EXPECT_EQ(lines(), (std::vector<std::pair<std::string, double>>{{"burger+fries", 1}}));
  // Position 5 is beyond the end of the list.
  deleteItem(unsavedItems, {5, burgerWith("rice")});
  EXPECT_EQ(unsavedItems.size(), 1u) << "a line no longer there removes nothing";
  cancelOrder(unsavedItems);
  EXPECT_EQ(unsavedItems, Json::array());
}

TEST_F(PendingOrderTest, AddFromABillOpensTheCatalogueItemOrTheLineItself) {
  Json confirmed = items[0];
  confirmed["orderQuantity"] = 2;
  confirmed["cOPrinted"] = true;
  // The catalogue's item is opened as a fresh order line, without the billed quantity or the
  // printed mark. An item no longer in the catalogue is copied from the bill line instead, with
  // the mark set back to false.
  EXPECT_EQ(selectItemFromBill(confirmed, catalogue()), orderLine(items[0]));
  confirmed["id"] = "removed";
  const Json copy = selectItemFromBill(confirmed, catalogue());
  EXPECT_EQ(copy["id"], "removed");
  EXPECT_EQ(copy["cOPrinted"], false);
}

}  // namespace
}  // namespace vendrika
