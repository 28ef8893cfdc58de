/*
 * Checks how an item's stock, sales and open-bill figures are worked out from its stored entries.
 * Stock is the starting stock plus the stock entries less the sales, and Reservations supplies
 * what open bills and pending lines hold of each item. addItemFigures puts these figures on the
 * record, and addItemDetails gives the same ones plus the history of transactions. The items are
 * plain records built in the tests, so no store is involved.
 */
#include "ui/catalogue/item_details.h"
#include "ui/catalogue/stock.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vendrika {
namespace {

// The id is fixed, so lines that name soda in a Reservations count against this item.
Json trackedItem(Json stocks, Json sales) {
  return {{"id", "soda"}, {"trackStock", true}, {"folder", "/Drinks/Soda"}, {"stocks", stocks}, {"sales", sales}};
}

Json openBill(Json cart) { return {{"active", true}, {"cart", cart}}; }

TEST(StockArithmetic, ReadsQuantitiesLooselyAndCountsBroughtForwardEntries) {
  const Json item = {{"startingStock", 5},
                     {"stocks",
                      {{{"stockID", "balanceBroughtFW"}, {"quantity", 20}},
                       {{"stockID", "s1"}, {"quantity", "4"}},
                       {{"stockID", "s2"}, {"quantity", " 1.5 "}},
                       {{"stockID", "s3"}, {"quantity", "lots"}},
                       {{"stockID", "s4"}, {"quantity", -3}},
                       {{"stockID", "s5"}}}},
                     {"sales", {{{"saleID", "balanceBroughtFW"}, {"quantity", 10}}, {{"saleID", "b1"}, {"quantity", "2"}}}}};
  EXPECT_DOUBLE_EQ(calcSales(item), 12);
  // Text that reads as a number counts, with or without spaces around it, while "lots" and a
  // missing quantity count as 0. The result is 30.5 - 3 - 12 = 15.5.
  EXPECT_DOUBLE_EQ(calcStocks(item), 5 + 20 + 4 + 1.5 - 3 - 12);
  EXPECT_DOUBLE_EQ(calcStocks(Json::object()), 0);
  EXPECT_DOUBLE_EQ(calcStocks(Json{{"stocks", "not a list"}}), 0);
}

TEST(StockArithmetic, SumsFromTheStartingStockThroughEachEntryInTurn) {
  // Fractions make the order of the additions visible: the starting stock comes first, each
  // stock entry is added to the running figure in list order, then the sales are taken off.
  Json item = {{"id", "flour"},
               {"trackStock", true},
               {"startingStock", 0.1},
               {"stocks", {{{"quantity", 0.2}}, {{"quantity", 0.3}}}},
               {"sales", {{{"quantity", 0.1}}, {{"quantity", 0.2}}}}};
  // The comparison is exact on purpose. In doubles 0.1 + 0.2 + 0.3 gives 0.6000000000000001, but
  // 0.1 + (0.2 + 0.3) gives 0.6, so summing the entries first and adding the starting stock
  // afterwards would fail here.
  const double reference = 0.1 + 0.2 + 0.3 - (0.1 + 0.2);
  EXPECT_EQ(calcStocks(item), reference);
  addItemFigures(item, Reservations());
  EXPECT_EQ(item["currentStock"].get<double>(), reference);
}

TEST(StockArithmetic, ReservationsGatherOpenBillLinesAndPendingLinesPerItem) {
  const Reservations reserved({openBill({{{"id", "soda"}, {"orderQuantity", 2}}, {{"id", "tea"}, {"orderQuantity", 1}}}),
                               openBill({{{"id", "soda"}, {"orderQuantity", "1.5"}}})},
                              {{{"id", "soda"}, {"orderQuantity", 1}}});
  // Two bills and a pending line add up: 2 + 1.5 + 1 = 4.5. An item that no line names reads as 0.
  EXPECT_DOUBLE_EQ(reserved.of("soda"), 4.5);
  EXPECT_DOUBLE_EQ(reserved.of("tea"), 1);
  EXPECT_DOUBLE_EQ(reserved.of("cake"), 0);
  EXPECT_DOUBLE_EQ(temStock(trackedItem(Json::array(), Json::array()), reserved), 4.5);
}

TEST(StockArithmetic, ReservationsFollowEachChangedBill) {
  auto sorted = [](std::vector<std::string> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  Reservations reserved;
  const Json first = {{{"id", "soda"}, {"orderQuantity", 0.1}}, {{"id", "tea"}, {"orderQuantity", 2}}};
  const Json second = {{{"id", "soda"}, {"orderQuantity", 0.2}}};
  // replaceLines takes a bill's old and new lines and returns the ids whose total changed. An
  // empty old list means a new bill. The ids are sorted here so that the test doesn't depend on
  // their order.
  EXPECT_EQ(sorted(reserved.replaceLines(Json::array(), first)), (std::vector<std::string>{"soda", "tea"}));
  reserved.replaceLines(Json::array(), second);
  EXPECT_DOUBLE_EQ(reserved.of("soda"), 0.3);

  // A bill saved again with the same lines (a payment added) changes no item.
  EXPECT_TRUE(reserved.replaceLines(first, first).empty());
  // A line added to the first bill changes only its item.
  Json grown = first;
  grown.push_back({{"id", "tea"}, {"orderQuantity", 1}});
  EXPECT_EQ(reserved.replaceLines(first, grown), (std::vector<std::string>{"tea"}));
  EXPECT_DOUBLE_EQ(reserved.of("tea"), 3);

  // Once no line holds an item, it is back at exactly 0, whatever its fractions added up to.
  reserved.replaceLines(grown, Json::array());
  reserved.replaceLines(second, Json::array());
  // Checked exactly, since plain subtraction would not do: 0.1 + 0.2 - 0.1 - 0.2 leaves a tiny
  // remainder above 0 in doubles.
  EXPECT_EQ(reserved.of("soda"), 0);
  EXPECT_EQ(reserved.of("tea"), 0);

  // A session's pending lines count on top of the store's without changing them.
  reserved.replaceLines(Json::array(), second);
  const Reservations mine = Reservations::over(reserved, Json::array({{{"id", "soda"}, {"orderQuantity", 1}}}));
  EXPECT_DOUBLE_EQ(mine.of("soda"), 1.2);
  EXPECT_DOUBLE_EQ(reserved.of("soda"), 0.2);
}

TEST(StockArithmetic, ReceivedSoldAndOpenGiveTheItemFigures) {
  Json item = trackedItem({{{"stockID", "s1"}, {"quantity", 10}, {"time", 1}}},
                          {{{"saleID", "b1"}, {"quantity", 4}, {"time", 2}}});
  const Reservations reserved(Json::array({openBill({{{"id", "soda"}, {"orderQuantity", 3}}})}), {});
  addItemDetails(item, reserved);
  // 10 received less 4 sold leaves 6, and the open bill holds 3 of them. availableStock gives the
  // same 3 on the finished record, so the bill isn't taken off twice.
  EXPECT_EQ(item["currentStock"], 3);
  EXPECT_EQ(item["openBills"], 3);
  EXPECT_EQ(item["totalSold"], 4);
  EXPECT_EQ(item["readableFolderName"], " | Drinks | Soda");
  EXPECT_DOUBLE_EQ(availableStock(item, reserved), 3);
}

TEST(StockArithmetic, StockColourFollowsThresholdAndZero) {
  struct Case {
    Json limit;
    double stock;
    const char* color;
  };
  // A stock of exactly 0 has its own colour with or without a limit. Otherwise gold needs a limit
  // above 0 and a stock below it: 4 under 5 is gold, 5 is not, and -2 is gold with limit 5 but
  // primary with limit 0. A limit given as text is read as a number, and an empty one counts as
  // none.
  const Case cases[] = {
      {5, 4, "corvane-gold"},   {5, 5, "primary"},        {5, 0, "corvane-love"},  {nullptr, 0, "corvane-love"},
      {nullptr, -2, "primary"}, {5, -2, "corvane-gold"},  {0, -2, "primary"},      {"5", 4, "corvane-gold"},
      {"", 4, "primary"},       {nullptr, 12, "primary"},
  };
  for (const Case& c : cases) {
    Json item = {{"id", "x"}, {"trackStock", true}, {"stocks", {{{"quantity", c.stock}}}}, {"sales", Json::array()}};
    // A null limit leaves the field out altogether, so those cases test an item that has no limit
    // field.
    if (!c.limit.is_null()) item["stockAlertLimit"] = c.limit;
    addItemDetails(item, Reservations());
    EXPECT_EQ(item["stockColor"], c.color) << "limit " << c.limit << ", stock " << c.stock;
  }
}

TEST(StockArithmetic, NewTrackedItemWithoutStockShowsZeroInLove) {
  Json item = trackedItem(Json::array(), Json::array());
  addItemDetails(item, Reservations());
  EXPECT_EQ(item["currentStock"], 0);
  EXPECT_EQ(item["stockColor"], "corvane-love");
}

TEST(StockArithmetic, UntrackedItemHasNoStockFigure) {
  Json item = {{"id", "cut"}, {"trackStock", false}, {"type", "service"}, {"folder", ""},
               {"stocks", {{{"quantity", 1}, {"buyingPrice", 300}}}}, {"sales", {{{"quantity", 2}}}}};
  // The open quantity comes from a pending line instead of a bill. Open and sold figures are given
  // for untracked items too; only the stock figure and its colour are left out.
  addItemDetails(item, Reservations({}, {{{"id", "cut"}, {"orderQuantity", 1}}}));
  EXPECT_FALSE(item.contains("currentStock"));
  EXPECT_FALSE(item.contains("stockColor"));
  EXPECT_EQ(item["openBills"], 1);
  EXPECT_EQ(item["totalSold"], 2);
  EXPECT_EQ(item["readableFolderName"], "");
}

TEST(StockArithmetic, TransactionsAreNewestFirstWithSalesBeforeStockAtEqualTimes) {
  Json item = trackedItem({{{"stockID", "s1"}, {"quantity", 10}, {"time", 100}}, {{"stockID", "s2"}, {"quantity", 5}, {"time", 300}}},
                          {{{"saleID", "b1"}, {"quantity", 1}, {"time", 300}}, {{"saleID", "b2"}, {"quantity", 2}, {"time", 200}}});
  EXPECT_EQ(createTrans(item).size(), 4u);
  EXPECT_EQ(createTrans(item)[0]["saleID"], "b1");  // as stored: sales, then stock entries
  addItemDetails(item, Reservations());
  std::vector<std::string> order;
  // Each entry carries either a saleID or a stockID, so the fallback names both kinds. Sale b1 and
  // stock entry s2 share time 300, and the sale comes first.
  for (const Json& entry : item["itemsTransactions"]) order.push_back(entry.value("saleID", entry.value("stockID", "")));
  EXPECT_EQ(order, (std::vector<std::string>{"b1", "s2", "b2", "s1"}));
  EXPECT_TRUE(createTrans(Json()).empty());
}

TEST(StockArithmetic, ListFiguresAreTheDetailsWithoutTheHistory) {
  Json listed = trackedItem({{{"stockID", "s1"}, {"quantity", 10}, {"time", 1}}}, {{{"saleID", "b1"}, {"quantity", 4}, {"time", 2}}});
  Json viewed = listed;
  const Reservations reserved(Json::array({openBill({{{"id", "soda"}, {"orderQuantity", 3}}})}), {});
  addItemFigures(listed, reserved);
  addItemDetails(viewed, reserved);
  EXPECT_FALSE(listed.contains("itemsTransactions"));
  viewed.erase("itemsTransactions");
  EXPECT_EQ(listed, viewed);
  // Stored fields keep their order and values ahead of the derived ones.
  EXPECT_EQ(listed.begin().key(), "id");
  EXPECT_EQ(listed["stocks"][0]["quantity"], 10);
}

TEST(StockArithmetic, DetailsCanBeRecomputedOnTheSameItem) {
  Json item = trackedItem({{{"stockID", "s1"}, {"quantity", 10}, {"time", 1}}}, Json::array());
  addItemDetails(item, Reservations({}, {{{"id", "soda"}, {"orderQuantity", 4}}}));
  // The second call must start from the stored entries, not from the 10 - 4 = 6 left by the first.
  // It also replaces the history instead of adding to it, so one transaction remains.
  addItemDetails(item, Reservations());
  EXPECT_EQ(item["currentStock"], 10);
  EXPECT_EQ(item["openBills"], 0);
  EXPECT_EQ(item["itemsTransactions"].size(), 1u);
}

}  // namespace
}  // namespace vendrika
