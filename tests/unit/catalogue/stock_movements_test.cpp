/*
 * Runs the functions that change stock against a test store and reads back what they wrote. A
 * movement is written twice, as a record in the stocks ledger and as an entry in the item's own
 * list, and the two are tied by the ledger record's id. Most tests store items through the
 * fixture, pass the same items as a Catalogue for planning, and then compare both places. The list
 * and the store are separate copies, which lets a test make them disagree. Functions that take a
 * batch write nothing until it is committed.
 */
#include "ui/catalogue/stock_movements.h"

#include "tests/unit/catalogue/catalogue_store_fixture.h"
#include "tests/unit/catalogue/link_ladder.h"
#include "ui/catalogue/folders.h"
#include "ui/catalogue/item.h"
#include "ui/catalogue/item_links.h"

namespace vendrika {
namespace {

// The name equals the id, so messages that show a link's name can be checked against the id.
Json link(const char* id, double quantity) { return {{"itemID", id}, {"quantity", quantity}, {"name", id}}; }

// Adds item builders and readers to the shared store fixture, which supplies the store, the
// context and the adjustable time. Items are written straight to the store, without going through
// the code under test.
class StockMovementsTest : public testing::CatalogueStoreTest {
 protected:
  // Stores the item and returns it as the live list holds it (with its id).
  Json stored(Json item, const std::string& collection = "items") {
    // Storing an id again replaces its record, so a test can build an item with tracked, change it
    // and store it once more.
    store->set(collection, itemId(item), item);
    return item;
  }
  // The opening entry is put on the item only and gets no ledger record, so whatever the ledger
  // holds afterwards came from the code under test. A quantity of 0 gives an item with no entries
  // at all.
  Json tracked(const char* id, double quantity, Json buyingPrice = 100, Json links = Json::array()) {
    Json stocks = Json::array();
    if (quantity != 0) stocks.push_back({{"stockID", "s-" + std::string(id)}, {"quantity", quantity}, {"buyingPrice", buyingPrice}, {"time", 1}});
    return stored({{"id", id}, {"name", id}, {"storeID", "store-1"}, {"trackStock", true}, {"type", "track stock"},
                   {"active", true}, {"stocks", stocks}, {"sales", Json::array()}, {"linkedItems", links}});
  }
  Json entries(const std::string& id, const char* list = "stocks", const std::string& collection = "items") {
    return store->get(collection, id).data()[list];
  }
  std::vector<cloud::Document> ledger(const std::string& id, const std::string& collection = "stocks") {
    return store->query(cloud::Query(collection).where("itemID", "==", id));
  }
  // The item's stock entries after its first, each with its ledger record's data.
  void expectMovement(const std::string& id, const Json& record, const Json& entry) {
    // Exactly one ledger record is required, so this helper suits only an item's first movement.
    // Tests with further movements count the records themselves.
    const auto records = ledger(id);
    ASSERT_EQ(records.size(), 1u) << id;
    EXPECT_EQ(records[0].data(), record) << id;
    Json expected = entry;
    // The id is generated during the write, so callers pass an empty stockID and it is filled in
    // from the ledger. The comparison then also proves that the entry points to its record.
    expected["stockID"] = records[0].id;
    EXPECT_EQ(entries(id).back(), expected) << id;
  }
};

TEST_F(StockMovementsTest, StartingStockIsTheFirstEntryWrittenWithItsNewItem) {
  cloud::WriteBatch batch;
  const std::string id = batch.add("items", newItem("/Drinks", context));
  // The id is known before the commit, so the item and its first stock can go into one batch. A
  // quantity of 0 adds nothing and gives null; the single ledger record found later confirms it.
  const Json entry = newItemStock(batch, context, id, 24, 45.5);
  EXPECT_TRUE(newItemStock(batch, context, id, 0, 45.5).is_null());
  EXPECT_FALSE(store->get("items", id).exists) << "nothing is written before the batch";
  ASSERT_TRUE(store->commit(batch));
  expectMovement(id,
                 {{"quantity", 24}, {"itemID", id}, {"storeID", "store-1"}, {"adminEmail", "amina@duka.ke"},
                  {"buyingPrice", 45.5}, {"supplier", {{"name", nullptr}, {"phone", nullptr}}}, {"time", now}},
                 {{"stockID", ""}, {"quantity", 24}, {"buyingPrice", 45.5}, {"time", now}});
  EXPECT_EQ(entries(id), Json::array({entry}));
}

TEST_F(StockMovementsTest, TrainingModeWritesOnlyTheTrainingTwins) {
  context.isTrainingMode = true;
  // The item exists only in the training collection. A write that went to the ordinary collections
  // would show up as a ledger record or a new item there.
  Json form = receiptForm(stored({{"id", "soda"}, {"stocks", Json::array()}}, "training-items"), context);
  form["quantity"] = 1;
  form["buyingPrice"] = 10;
  EXPECT_EQ(saveStoke(*store, context, form), std::nullopt);
  EXPECT_EQ(entries("soda", "stocks", "training-items").size(), 1u);
  EXPECT_EQ(ledger("soda", "training-stocks").size(), 1u);
  EXPECT_TRUE(ledger("soda", "stocks").empty());
  EXPECT_FALSE(store->get("items", "soda").exists);
}

TEST_F(StockMovementsTest, ReceiptKeepsTheFormTimeInTheLedgerAndTheSaveTimeOnTheItem) {
  const Json item = tracked("soda", 0);
  Json form = receiptForm(item, context);
  const std::int64_t opened = now;
  // A minute passes between opening the form and saving it, so the two times differ and a mix-up
  // between ledger and item would show.
  now += 60000;
  // The quantity is typed as text but must be stored as the number 12. The empty supplier name is
  // left out of the ledger record, while the phone is kept.
  form["quantity"] = "12";
  form["buyingPrice"] = 40;
  form["supplier"]["name"] = "";
  form["supplier"]["phone"] = "254712345678";
  form["sellByDate"] = "2024-12-31T10:00:00";
  EXPECT_EQ(saveStoke(*store, context, form), std::nullopt);
  expectMovement("soda",
                 {{"quantity", 12}, {"itemID", "soda"}, {"storeID", "store-1"}, {"adminEmail", "amina@duka.ke"},
                  {"buyingPrice", 40}, {"supplier", {{"phone", "254712345678"}}}, {"sellByDate", "2024-12-31T10:00:00"},
                  {"time", opened}},
                 {{"stockID", ""}, {"quantity", 12}, {"sellByDate", "2024-12-31T10:00:00"}, {"buyingPrice", 40}, {"time", now}});
}

TEST_F(StockMovementsTest, AdjustmentWritesTheDifferenceAndItsLog) {
  // 9 in stock with 2 on an open bill: 7 available, counted 4.
  tracked("soda", 9, 55);
  const Reservations reserved({{{"cart", {{{"id", "soda"}, {"orderQuantity", 2}}}}}}, {});
  // The difference is taken from what is available, not from what is in stock: 4 - 7 = -3. That
  // leaves 6 in stock, and with 2 on the open bill 4 are available, as counted.
  EXPECT_EQ(confirmResetStock(*store, context, "soda", 4, reserved), std::nullopt);
  const Json entry = entries("soda").back();
  expectMovement("soda",
                 {{"adminEmail", "amina@duka.ke"}, {"quantity", -3}, {"buyingPrice", 55}, {"storeID", "store-1"},
                  {"adjustStock", true}, {"itemID", "soda"}, {"time", now}},
                 {{"stockID", ""}, {"buyingPrice", 55}, {"adjustStock", true}, {"quantity", -3}, {"time", now}});
  const auto logs = store->query(cloud::Query("logs").where("storeID", "==", "store-1"));
  ASSERT_EQ(logs.size(), 1u);
  // The log carries the complete item entry, generated stockID included, which is why the entry is
  // read back from the store first. The texts must match to the character, double spaces included.
  EXPECT_EQ(logs[0].data(), (Json{{"archived", true},
                                {"active", false},
                                {"respondedTo", false},
                                {"storeID", "store-1"},
                                {"data", entry},
                                {"theLog",
                                 {{"action", "Adjusted stock to march current status"},
                                  {"details", "Adjusted stock of soda to 4 from  7  "},
                                  {"time", now},
                                  {"admin", "amina@duka.ke"},
                                  {"logStatusCode", 6}}}}));
}

TEST_F(StockMovementsTest, AdjustmentOfAnItemWithoutEntriesHasNoBuyingPriceAndZeroIsWritten) {
  tracked("tea", 0);
  // Counting 0 where 0 is available still writes a movement of 0, unlike a starting stock of 0.
  // With no earlier entry to take a price from, the buyingPrice field is absent rather than null.
  EXPECT_EQ(confirmResetStock(*store, context, "tea", 0, Reservations()), std::nullopt);
  expectMovement("tea",
                 {{"adminEmail", "amina@duka.ke"}, {"quantity", 0}, {"storeID", "store-1"}, {"adjustStock", true},
                  {"itemID", "tea"}, {"time", now}},
                 {{"stockID", ""}, {"adjustStock", true}, {"quantity", 0}, {"time", now}});
}

TEST_F(StockMovementsTest, SplitTakesOneMainUnitIntoSubItemUnitsAtTheFirstCostedLot) {
  Json whisky = tracked("whisky", 0);
  // The first lot has a price of 0 and is passed over for costing. The second gives the sub-item
  // its price: 1200 / 24 = 50 for each unit.
  whisky["stocks"] = {{{"stockID", "a"}, {"quantity", 2}, {"buyingPrice", 0}, {"time", 1}},
                      {{"stockID", "b"}, {"quantity", 3}, {"buyingPrice", 1200}, {"time", 2}}};
  stored(whisky);
  Json tot = tracked("tot", 0);
  tot["subItem"] = true;
  tot["mamaItem"] = "whisky";
  tot["splitInto"] = 24;
  stored(tot);
  const Json items = {whisky, tot};
  const Catalogue catalogue(items, Reservations());
  ASSERT_TRUE(splitRefusals(tot, catalogue).empty());
  // Only the id is passed, so the items are read from the store; that is why both were stored
  // again after their fields were set. An empty result means the split went through.
  EXPECT_TRUE(addStockFrom(*store, context, "tot", Reservations()).empty());
  expectMovement("whisky",
                 {{"quantity", -1}, {"itemID", "whisky"}, {"storeID", "store-1"}, {"adminEmail", "amina@duka.ke"},
                  {"time", now}, {"buyingPrice", 0}},
                 {{"stockID", ""}, {"quantity", -1}, {"sellByDate", nullptr}, {"time", now}, {"buyingPrice", 0}});
  // One main unit gives 24 sub-item units at 50, while the whisky movement above carries a price
  // of 0. Each item gets its own ledger record.
  expectMovement("tot",
                 {{"quantity", 24}, {"itemID", "tot"}, {"buyingPrice", 50}, {"storeID", "store-1"},
                  {"adminEmail", "amina@duka.ke"}, {"time", now}},
                 {{"stockID", ""}, {"quantity", 24}, {"buyingPrice", 50}, {"sellByDate", nullptr}, {"time", now}});
}

TEST_F(StockMovementsTest, SplitIsRefusedWithoutMainItemUnitsOrStock) {
  Json tot = tracked("tot", 0);
  tot["mamaItem"] = "whisky";
  tot["splitInto"] = 24;
  struct Case {
    const char* name;
    Json items;
    Json splitInto;
    const char* header;
  };
  // Each case leaves one thing wrong and expects exactly one refusal. The last has 5 whisky in
  // stock but no ice, which whisky uses, so the refusal names ice. The items built here also land
  // in the store, but splitRefusals sees only the catalogue it is given.
  const Case cases[] = {
      {"main item deleted", {tot}, 24, "error: Main item not Found!, It might be deleted"},
      {"no units", {tot, tracked("whisky", 5)}, 0, "error: Sub item can not be divided into 0 units"},
      {"main item out of stock", {tot, tracked("whisky", 0)}, 24, "Failed to add order !whisky is linked to this item"},
      {"main item's link out of stock", {tot, tracked("whisky", 5, 100, {link("ice", 1)}), tracked("ice", 0)}, 24,
       "Failed to add order !ice is linked to this item"},
  };
  for (const Case& c : cases) {
    Json subItem = tot;
    subItem["splitInto"] = c.splitInto;
    const auto refusals = splitRefusals(subItem, Catalogue(c.items, Reservations()));
    ASSERT_EQ(refusals.size(), 1u) << c.name;
    EXPECT_EQ(refusals[0].header, c.header) << c.name;
    EXPECT_EQ(refusals[0].buttons, std::vector<std::string>{"okay"}) << c.name;
  }
}

TEST_F(StockMovementsTest, SavedLineDrawsItsLinksToAnyDepthButNotItself) {
  // A uses 2 B, B uses 0.5 C; C links back to A, which is never drawn.
  const Json items = {tracked("A", 10, 100, {link("B", 2), link("gone", 1)}),
                                   tracked("B", 10, 100, {link("C", 0.5)}), tracked("C", 10, 100, {link("A", 1)}),
                                   tracked("rice", 10)};
  Json line = items[0];
  line["orderQuantity"] = 3;
  // The selected link counts, with its own quantity: 3 x 1.5 = 4.5 rice, not the 1 listed among
  // the options. The second group has no selection and draws nothing.
  line["linkedOptions"] = {{{"name", "Side"}, {"options", {link("rice", 1), link("chips", 1)}}, {"selected", link("rice", 1.5)}},
                           {{"name", "Drink"}, {"options", {link("soda", 1), link("tea", 1)}}}};
  // Ordering 3 of A takes 3 x 2 = 6 of B, and those take 6 x 0.5 = 3 of C. The link from C back to
  // A is dropped, and so is the one to an item the catalogue doesn't hold.
  drawLinkedStock(*store, context, Catalogue(items, Reservations()), line);
  expectMovement("B", {{"quantity", -6}, {"itemID", "B"}, {"storeID", "store-1"}, {"adminEmail", "amina@duka.ke"}, {"time", now}},
                 {{"stockID", ""}, {"quantity", -6}, {"sellByDate", nullptr}, {"time", now}});
  EXPECT_EQ(entries("C").back()["quantity"], -3);
  EXPECT_EQ(entries("rice").back()["quantity"], -4.5);
  EXPECT_TRUE(ledger("A").empty());
  EXPECT_TRUE(ledger("gone").empty());
  EXPECT_EQ(entries("A").size(), 1u);

  // A draw on one item goes on through its links; the walk ends where it started.
  removeLinkedStock(*store, context, Catalogue(items, Reservations()), 2, "B");
  EXPECT_EQ(entries("B").back()["quantity"], -2);
  EXPECT_EQ(entries("C").back()["quantity"], -1);
  EXPECT_EQ(entries("A").back()["quantity"], -1);
  EXPECT_EQ(ledger("B").size(), 2u);
}

TEST_F(StockMovementsTest, DrawsOfALineAreWrittenAllOrNone) {
  const Json items = {tracked("A", 10, 100, {link("B", 1), link("C", 1)}), tracked("B", 10), tracked("C", 10)};
  // The list still holds B, so the draw is planned as usual and fails only when it is written. C
  // exists and could have been drawn, yet it must stay untouched too.
  store->remove("items", "B");  // deleted on another device after the list was delivered
  Json line = items[0];
  line["orderQuantity"] = 1;
  EXPECT_THROW(drawLinkedStock(*store, context, Catalogue(items, Reservations()), line), cloud::StoreError);
  EXPECT_TRUE(ledger("B").empty());
  EXPECT_TRUE(ledger("C").empty());
  EXPECT_EQ(entries("C").size(), 1u);

  // A movement is its ledger record and its item entry together: none for an item that is gone.
  Json form = receiptForm(items[1], context);
  form["quantity"] = 5;
  form["buyingPrice"] = 1;
  // A receipt reports the missing item through its return value, where the draw above throws.
  EXPECT_EQ(saveStoke(*store, context, form), kItemGone);
  EXPECT_TRUE(ledger("B").empty());
}

TEST_F(StockMovementsTest, ReturnedDrawsPutTheStockBack) {
  // A line that takes one item through a link and through an option draws it once, for both; the
  // return mirrors it.
  const Json items = {tracked("A", 10, 100, {link("B", 1)}), tracked("B", 10), tracked("rice", 10)};
  Json line = items[0];
  line["orderQuantity"] = 2;
  line["linkedOptions"] = {{{"name", "Side"}, {"options", {link("rice", 1), link("B", 1)}}, {"selected", link("B", 0.5)}}};
  const auto draws = linkedStockDraws(Catalogue(items, Reservations()), line);
  ASSERT_TRUE(draws);
  // Both ways to B are added up: 2 x 1 through the link and 2 x 0.5 through the selected option
  // make 3. A draw is positive when stock is taken, so its return is the same amount negated.
  EXPECT_EQ(*draws, (std::vector<StockDraw>{{"B", 3}}));
  EXPECT_EQ(returnedStock(*draws), (std::vector<StockDraw>{{"B", -3}}));

  // The draw and its return go into separate batches, so they are two movements: entries of -3 and
  // then 3, each with its own ledger record, and the stock is back at 10.
  for (const auto& batchDraws : {*draws, returnedStock(*draws)}) {
    cloud::WriteBatch batch;
    addStockDraws(batch, context, batchDraws);
    ASSERT_TRUE(store->commit(batch));
  }
  EXPECT_EQ(calcStocks(store->get("items", "B").data()), 10);
  const Json stocks = entries("B");
  ASSERT_EQ(stocks.size(), 3u);
  EXPECT_EQ(stocks[2],
            (Json{{"stockID", stocks[2]["stockID"]}, {"quantity", 3}, {"sellByDate", nullptr}, {"time", now}}));
  EXPECT_EQ(ledger("B").size(), 2u);

  // Draws of several lines on one item in one batch are one movement of their sum.
  cloud::WriteBatch batch;
  // The two draws on B become one entry of -1.5 with one ledger record, even though a draw on rice
  // stands between them.
  addStockDraws(batch, context, {{"B", 1}, {"rice", 2}, {"B", 0.5}});
  ASSERT_TRUE(store->commit(batch));
  EXPECT_EQ(entries("B").back()["quantity"], -1.5);
  EXPECT_EQ(ledger("B").size(), 3u);
  EXPECT_EQ(entries("rice").back()["quantity"], -2);
}

TEST_F(StockMovementsTest, ALadderOfLinksDrawsEachItemOnceForAllItsChains) {
  using testing::ladderItem;
  Json items = {tracked("top", 10, 100, testing::ladderLinks(1))};
  // Each rung holds two items, and each item takes half from both items of the rung above: 0.5 x 3
  // + 0.5 x 3 = 3. Every item is therefore drawn for 3, however many chains lead to it.
  testing::forEachLadderItem(kMaxLinkDepth, [&](const std::string& id, Json links) {
    items.push_back(tracked(id.c_str(), 10, 100, std::move(links)));
  });
  Json line = items[0];
  line["orderQuantity"] = 3;
  ASSERT_TRUE(drawLinkedStock(*store, context, Catalogue(items, Reservations()), line));
  EXPECT_EQ(store->query(cloud::Query("stocks")).size(), 2 * kMaxLinkDepth) << "one record per item";
  for (std::size_t rung = 1; rung <= kMaxLinkDepth; ++rung)
    for (char side : {'a', 'b'}) {
      ASSERT_EQ(ledger(ladderItem(rung, side)).size(), 1u) << ladderItem(rung, side);
      EXPECT_EQ(entries(ladderItem(rung, side)).back()["quantity"], -3) << ladderItem(rung, side);
    }
  EXPECT_TRUE(ledger("top").empty());

  // One rung more is beyond the bounds: nothing is walked or written.
  for (char side : {'a', 'b'}) items.push_back(tracked(ladderItem(kMaxLinkDepth + 1, side).c_str(), 10));
  // The last rung is linked to the new one in both the list and the store. Storing the list's
  // copies puts those items back as they were before the draw, so the check below counts ledger
  // records, which this leaves alone.
  for (Json& item : items)
    if (itemId(item) == ladderItem(kMaxLinkDepth, 'a') || itemId(item) == ladderItem(kMaxLinkDepth, 'b')) {
      item["linkedItems"] = testing::ladderLinks(kMaxLinkDepth + 1);
      stored(item);
    }
  // The result is false instead of an exception, and the ledger count is unchanged, so a ladder
  // that is too deep isn't drawn in part either.
  EXPECT_FALSE(drawLinkedStock(*store, context, Catalogue(items, Reservations()), line));
  EXPECT_EQ(store->query(cloud::Query("stocks")).size(), 2 * kMaxLinkDepth);
}

TEST_F(StockMovementsTest, SettledBillRecordsOneSaleEntryPerStoredItem) {
  tracked("soda", 10);
  Json vase = tracked("vase", 1);
  vase["trackStock"] = false;
  vase["type"] = "individual item";
  stored(vase);
  // Soda stands on two lines, which must end up as one sale entry of 1 + 1 = 2. The other lines
  // are an individual item, a line marked unique and an item that is no longer stored.
  const Json bill = {{"id", "bill-7"},
                     {"cart",
                      {{{"id", "soda"}, {"type", "track stock"}, {"orderQuantity", 1}},
                       {{"id", "vase"}, {"type", "individual item"}, {"orderQuantity", 1}},
                       {{"id", "1700000000001"}, {"unique", true}, {"orderQuantity", 1}},
                       {{"id", "gone"}, {"name", "Cake"}, {"orderQuantity", 1}},
                       {{"id", "soda"}, {"type", "track stock"}, {"orderQuantity", 1}}}}};
  cloud::WriteBatch batch;
  // The predicate tells which ids are stored. It says yes to the unique line as well, so that line
  // is left out because of its mark, not because of its id. Skipped items are reported by name.
  const auto skipped = addSaleEntries(batch, context, bill, now, [&](const std::string& id) { return id != "gone"; });
  ASSERT_TRUE(store->commit(batch));
  EXPECT_EQ(skipped, std::vector<std::string>{"Cake"});
  EXPECT_EQ(entries("soda", "sales"), (Json{{{"quantity", 2}, {"time", now}, {"saleID", "bill-7"}}}));
  EXPECT_EQ(store->get("items", "soda").data()["active"], true);
  EXPECT_EQ(entries("vase", "sales").size(), 1u);
  // Selling an individual item takes it out of the active items, while soda, sold in the same
  // batch, stays active.
  EXPECT_EQ(store->get("items", "vase").data()["active"], false);
  EXPECT_FALSE(store->get("items", "1700000000001").exists);
}

TEST_F(StockMovementsTest, OldTypeSpellingIsRewrittenOnlyWhereItOccurs) {
  Json old = tracked("old", 1);
  old["type"] = "track Stock";
  stored(old);
  const Json right = tracked("right", 1);
  // Both items are still in the store afterwards: the call only corrects the type of the one
  // spelled differently. The other is compared as a whole record, so an added field would show as
  // well.
  toBeDeleted(*store, context, {old, right});
  EXPECT_EQ(store->get("items", "old").data()["type"], "track stock");
  EXPECT_EQ(store->get("items", "right").data(), right);
}

TEST_F(StockMovementsTest, FolderRepairWritesTheTreeOnlyWhenAFolderWasAdded) {
  store->set("stores", "store-1", {{"name", "Duka"}, {"folders", Json::array()}});
  // Each part of the path becomes a folder inside the one before it, and the last gets an empty
  // subFolders list.
  checkForMissingFolder(*store, "store-1", Json::array(), {"/Drinks/Soda"});
  EXPECT_EQ(store->get("stores", "store-1").data()["folders"],
            (Json{{{"name", "Drinks"}, {"subFolders", {{{"name", "Soda"}, {"subFolders", Json::array()}}}}}}));
  // Storing the record again without folders drops the tree written above. An empty path adds no
  // folder, so not even an empty list may be written back.
  store->set("stores", "store-1", {{"name", "Duka"}});
  checkForMissingFolder(*store, "store-1", Json::array(), {""});
  EXPECT_FALSE(store->get("stores", "store-1").data().contains("folders"));
}

}  // namespace
}  // namespace vendrika
