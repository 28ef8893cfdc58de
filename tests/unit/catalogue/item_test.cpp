/*
 * Checks what a fresh item record looks like and how item fields are read back. newItem is run on
 * a hand-made context with a fixed clock, and its result is compared field by field, including the
 * order of the fields. The reading helpers are then given small records with missing or wrongly
 * typed fields.
 */
#include "ui/catalogue/item.h"

#include <gtest/gtest.h>

namespace vendrika {
namespace {

// The clock always returns the same instant, so creation times can be compared exactly. A null
// device, the default, stands for a context without a device record.
ActingContext shopContext(Json device = nullptr) {
  return {"store-1", false, {{"id", 0}, {"details", {{"email", "amina@duka.ke"}, {"displayName", "Amina"}}}},
          std::move(device), [] { return std::int64_t{1700000000123}; }};
}

TEST(NewItem, StartsAsAnEmptyTrackedItemOfTheFolderInFieldOrder) {
  const Json item = newItem("/Drinks/Soda", shopContext());
  std::vector<std::string> fields;
  for (const auto& [name, value] : item.items()) fields.push_back(name);
  // The names are compared as a list, so a field that moves fails the test just as a missing one
  // does.
  EXPECT_EQ(fields, (std::vector<std::string>{"storeID", "name", "brand", "barcode", "descriptionHTML", "description",
                                              "photos", "folder", "trackStock", "type", "active", "public",
                                              "priceVary", "sales", "stocks", "stockAlertOn", "split", "stockIDs",
                                              "log", "creator"}));
  EXPECT_EQ(item["storeID"], "store-1");
  EXPECT_EQ(item["folder"], "/Drinks/Soda");
  EXPECT_EQ(item["type"], "track stock");
  EXPECT_TRUE(tracksStock(item));
  EXPECT_EQ(item["creator"], (Json{{"by", "amina@duka.ke"}, {"time", 1700000000123}}));
}

TEST(NewItem, CarriesTheDeviceRecordOnlyWhenThereIsOne) {
  EXPECT_EQ(newItem("/A", shopContext({{"id", "dev-9"}}))["device"], (Json{{"id", "dev-9"}}));
  EXPECT_FALSE(newItem("/A", shopContext()).contains("device"));
}

TEST(ItemFields, ListsReadAsEmptyWhenAbsentOrMalformed) {
  EXPECT_TRUE(stockEntries(Json::object()).empty());
  EXPECT_TRUE(saleEntries(Json{{"sales", 3}}).empty());
  EXPECT_EQ(linkedItems(Json{{"linkedItems", {{{"itemID", "b"}}}}}).size(), 1u);
  EXPECT_TRUE(isIndividualItem(Json{{"type", "individual item"}}));
  EXPECT_FALSE(isIndividualItem(Json{{"type", "service"}}));
}

}  // namespace
}  // namespace vendrika
