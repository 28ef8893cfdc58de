#include "ui/sales/cart_line.h"

#include <gtest/gtest.h>

namespace vendrika {
namespace {

TEST(CartLine, OrderLineIsTheItemNotYetOnACaptainOrder) {
  const Json item = {{"id", "soda"}, {"name", "Soda"}, {"printCO", true}};
  const Json line = orderLine(item);
  EXPECT_EQ(line["id"], "soda");
  EXPECT_EQ(line["printCO"], false);
  EXPECT_EQ(line["cOPrinted"], false);
}

TEST(CartLine, ConfirmedLineDropsHistoriesAndWorkingLists) {
  const Json line = confirmedLine({{"id", "soda"}, {"sales", Json::array()}, {"stocks", Json::array()}, {"log", Json::array()},
                                   {"stockIDs", Json::array()}, {"itemsTransactions", Json::array()}, {"orderQuantity", 2},
                                   {"currentStock", 7}});
  EXPECT_EQ(line, (Json{{"id", "soda"}, {"orderQuantity", 2}, {"currentStock", 7}}));
}

TEST(CartLine, AdHocLineIsAUniqueUntrackedItemAtTheTypedPrice) {
  const ActingContext context{"store-1", false, {{"details", {{"email", "juma@baa.ke"}}}}, nullptr,
                              [] { return std::int64_t{1700000000123}; }};
  const Json line = adHocLine("Corkage", "own bottle", 250, context);
  EXPECT_EQ(line["id"], "1700000000123");
  EXPECT_EQ(line["unique"], true);
  EXPECT_EQ(line["sellingPrice"], 250);
  EXPECT_EQ(line["markedPrice"], 250);
  EXPECT_EQ(line["trackStock"], false);
  EXPECT_EQ(line["active"], false);
  EXPECT_EQ(line["type"], "");
  EXPECT_FALSE(line.contains("device"));
  EXPECT_EQ(line["creator"], (Json{{"by", "juma@baa.ke"}, {"time", 1700000000123}}));
}

}  // namespace
}  // namespace vendrika
