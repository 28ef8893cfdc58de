/*
 * Checks how a catalogue item becomes a line of an order, how that line is slimmed down once
 * confirmed, and how a line is made for something typed in by hand. The tests pass in small
 * literal records and look at the returned line, so they need no store.
 */
#include "ui/sales/cart_line.h"

#include <gtest/gtest.h>

namespace vendrika {
namespace {

// The item asks for printing, yet the line starts with both flags false: the item's own setting
// must not carry over.
TEST(CartLine, OrderLineIsTheItemNotYetOnACaptainOrder) {
  const Json item = {{"id", "soda"}, {"name", "Soda"}, {"printCO", true}};
  const Json line = orderLine(item);
  EXPECT_EQ(line["id"], "soda");
  EXPECT_EQ(line["printCO"], false);
  EXPECT_EQ(line["cOPrinted"], false);
}

// Comparing the whole line catches a field that should have gone as well as one lost by mistake.
// The plain description stays while its HTML form goes.
TEST(CartLine, ConfirmedLineDropsHistoriesWorkingListsAndShownFigures) {
  const Json line = confirmedLine({{"id", "soda"}, {"sales", Json::array()}, {"stocks", Json::array()}, {"log", Json::array()},
                                   {"stockIDs", Json::array()}, {"itemsTransactions", Json::array()}, {"orderQuantity", 2},
                                   {"currentStock", 7}, {"stockColor", "primary"}, {"openBills", 3}, {"totalSold", 40},
                                   {"readableFolderName", " | Drinks"}, {"description", "cold"},
                                   {"descriptionHTML", "<p>cold</p>"}});
  EXPECT_EQ(line, (Json{{"id", "soda"}, {"orderQuantity", 2}, {"description", "cold"}}));
}

TEST(CartLine, ConfirmedLineKeepsOnlyTheFirstThumbnail) {
  const Json photo = {{"uploaded", true}, {"fakeID", 1}, {"thumbnail", "/files/t1"}, {"compressed", "/files/c1"},
                      {"original", "/files/o1"}};
  // A different thumbnail in the second photo makes keeping the wrong one show up.
  Json second = photo;
  second["thumbnail"] = "/files/t2";
  const struct {
    const char* name;
    Json photos;
    Json kept;
  } cases[] = {
      {"several photos", {photo, second}, {{{"thumbnail", "/files/t1"}}}},
      {"no photo", Json::array(), Json::array()},
      {"a cover without thumbnail", {{{"uploaded", false}}}, Json::array()},
  };
  for (const auto& c : cases) EXPECT_EQ(confirmedLine({{"id", "soda"}, {"photos", c.photos}})["photos"], c.kept) << c.name;
  // A line without photos gains no empty list.
  EXPECT_FALSE(confirmedLine({{"id", "soda"}}).contains("photos"));
}

TEST(CartLine, AdHocLineIsAUniqueUntrackedItemAtTheTypedPrice) {
  const ActingContext context{"store-1", false, {{"details", {{"email", "juma@baa.ke"}}}}, nullptr,
                              [] { return std::int64_t{1700000000123}; }};
  const Json line = adHocLine("Corkage", "own bottle", 250, context);
  // The id is the clock's milliseconds as text, while the creator's time below keeps the same
  // value as a number.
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
