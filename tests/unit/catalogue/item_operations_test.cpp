// The catalogue's writes at the store: each needs its right as the store holds it now, whatever
// the device believed when it drew; a new item comes with its starting stock or not at all; an
// edit writes only its fields and is checked against the item as stored; the featured list and
// links are worked out from what is stored; and figures no shop deals in are refused.
#include "ui/catalogue/item_operations.h"

#include "tests/unit/catalogue/catalogue_store_fixture.h"
#include "ui/catalogue/bulk_upload.h"
#include "ui/catalogue/item.h"
#include "ui/catalogue/item_links.h"
#include "ui/catalogue/member_rights.h"
#include "ui/catalogue/stock_movements.h"
#include "ui/common/record_list.h"

#include <functional>
#include <map>

namespace vendrika {
namespace {

using testing::kCatalogueStore;

class ItemOperationsTest : public testing::CatalogueStoreTest {
 protected:
  ItemOperationsTest() { seed(); }

  // The store document and three tracked items of /Drinks: soda, ice, and glass, a sub-item of
  // soda.
  void seed() {
    store->set("stores", kCatalogueStore, {{"name", "Duka"}, {"featuredItems", Json::array()}});
    tracked("soda");
    tracked("ice");
    tracked("glass", {{"subItem", true}, {"mamaItem", "soda"}, {"splitInto", 10}});
  }
  // A tracked item with 10 received at 40 each.
  void tracked(const std::string& id, Json more = Json::object(), const char* collection = "items") {
    Json item = {{"name", id}, {"storeID", kCatalogueStore}, {"folder", "/Drinks"}, {"trackStock", true},
                 {"type", "track stock"}, {"active", true}, {"markedPrice", 60}, {"buyingPrice", 40},
                 {"stocks", {{{"stockID", "in-" + id}, {"quantity", 10}, {"buyingPrice", 40}, {"time", 1}}}},
                 {"sales", Json::array()}};
    item.update(more);
    store->set(collection, id, item);
  }
  Json item(const std::string& id, const char* collection = "items") { return store->get(collection, id).data(); }
  // Every document of the collections the catalogue writes, to tell whether a write changed any.
  std::map<std::string, Json> everything() {
    std::map<std::string, Json> all;
    for (const char* collection : {"items", "training-items", "stocks", "logs", "stores"})
      for (const auto& doc : store->query(cloud::Query(collection))) all[std::string(collection) + "/" + doc.id] = doc.data();
    return all;
  }
  Json newSoap(Json more = Json::object()) {
    Json soap = newItem("/Drinks", context);
    soap.update({{"name", "Soap"}, {"buyingPrice", 80}, {"markedPrice", 120}});
    soap.update(more);
    return soap;
  }
  Json receipt(const std::string& itemId, Json quantity, Json buyingPrice) {
    Json form = receiptForm(Json{{"id", itemId}}, context);
    form["quantity"] = std::move(quantity);
    form["buyingPrice"] = std::move(buyingPrice);
    return form;
  }
};

// Each write by each member as the store holds them now: the owner holds every right; a clerk
// whose right was taken away on another device, or who was removed from the store, is refused
// though her device still believes she holds it, and nothing is written.
TEST_F(ItemOperationsTest, EachWriteNeedsItsRightAsTheStoreHoldsItNow) {
  using Write = std::function<std::optional<AlertText>()>;
  const Json option = {{"name", "Side"}, {"options", {{{"itemID", "ice"}, {"quantity", 1}}, {{"itemID", "glass"}, {"quantity", 1}}}}};
  const struct {
    const char* write;
    const char* right;
    Write run;
  } writes[] = {
      {"add an item", "manageItems", [this] { return addItem(*store, context, newSoap(), 5).refusal; }},
      {"change a price", "manageItems", [this] { return updateItem(*store, context, "soda", {{"markedPrice", 65}}); }},
      {"delete an item", "manageItems", [this] { return deleteItem(*store, context, "soda"); }},
      {"move an item", "manageItems", [this] { return moveItem(*store, context, "soda", "/Cold"); }},
      {"feature an item", "manageItems", [this] { return featureItem(*store, context, "soda", true); }},
      {"link an item", "manageItems",
       [this] { return linkItem(*store, context, "soda", {{"itemID", "ice"}, {"quantity", 1}}, {}); }},
      {"link an option", "manageItems", [this, &option] { return linkOption(*store, context, "soda", option); }},
      {"set the stock threshold", "manageItems", [this] { return updateStockAlertLimit(*store, context, "soda", 5); }},
      {"upload items", "manageItems",
       [this] {
         const UploadPlan plan = parseCSV("name,markedPrice,startingStock\nSalt,30,5\n", {"/Drinks", false}, context);
         return uploadToFirebase(*store, context, plan.items).refusal;
       }},
      {"receive stock", "addStock", [this] { return saveStoke(*store, context, receipt("soda", 6, 40)); }},
      {"split a main unit", "addStock",
       [this] {
         const auto refusals = addStockFrom(*store, context, "glass", {});
         return refusals.empty() ? std::nullopt : std::optional<AlertText>(refusals.front());
       }},
      {"count stock", "countStock", [this] { return confirmResetStock(*store, context, "soda", 7, {}); }},
  };
  const std::vector<std::string> rights = {"sale", "receivePayments", "addStock", "countStock", "manageItems",
                                           "manageUsers", "supervisor", "readReports"};
  for (const auto& w : writes) {
    std::vector<std::string> allButIt;
    for (const std::string& right : rights)
      if (right != w.right) allButIt.push_back(right);
    const struct {
      const char* member;
      bool owner;
      std::vector<std::string> storedRights;
      bool isMember;
      bool allowed;
    } members[] = {
        {"the owner, whose roles name no right", true, {}, true, true},
        {"a clerk holding just that right", false, {w.right}, true, true},
        {"a clerk holding every right but that one", false, allButIt, true, false},
        {"a clerk removed from the store", false, {}, false, false},
    };
    for (const auto& m : members) {
      SCOPED_TRACE(std::string(w.write) + " by " + m.member);
      store = cloud::openDocumentStore("sqlite::memory:", {}, io);
      seed();
      storeClerk(m.storedRights, m.isMember);
      context = m.owner ? ownerDevice() : clerkDevice();
      const auto before = everything();
      const auto refusal = w.run();
      if (m.allowed) {
        EXPECT_EQ(refusal, std::nullopt) << refusal->message;
        EXPECT_NE(everything(), before);
      } else {
        EXPECT_EQ(refusal, kNoPermission);
        EXPECT_EQ(everything(), before);
      }
    }
  }
}

TEST_F(ItemOperationsTest, ANewItemComesWithItsStartingStockOrNotAtAll) {
  const NewItem added = addItem(*store, context, newSoap({{"sales", {{{"quantity", 3}}}}}), 24);
  ASSERT_EQ(added.refusal, std::nullopt);
  const Json soap = item(added.itemId);
  EXPECT_EQ(soap["name"], "Soap");
  EXPECT_EQ(soap["buyingPrice"], 80);
  EXPECT_EQ(soap["creator"], (Json{{"by", "amina@duka.ke"}, {"time", now}}));
  EXPECT_TRUE(soap["sales"].empty()) << "a new item has no history";
  ASSERT_EQ(soap["stocks"].size(), 1u);
  EXPECT_EQ(soap["stocks"][0]["quantity"], 24);
  EXPECT_EQ(soap["stocks"][0]["buyingPrice"], 80);

  // The store refuses the item (too large a document): its starting stock is not written either.
  const auto before = everything();
  EXPECT_THROW(addItem(*store, context, newSoap({{"supplierNote", std::string(cloud::kMaxDocumentBytes, 'x')}}), 24),
               cloud::StoreError);
  EXPECT_EQ(everything(), before);

  // The editor's checks hold at the write, with the store's setting as stored now.
  EXPECT_EQ(addItem(*store, context, newSoap({{"markedPrice", 0}}), 24).refusal, messageAlert("Enter Marked price correctly!"));
  store->update("storesAdmins", kCatalogueStore, {cloud::FieldChange::set("negotiatePrice", true)});
  EXPECT_EQ(addItem(*store, context, newSoap(), 24).refusal, messageAlert("enter Maximum Discount and marked price correctly"));
  EXPECT_EQ(addItem(*store, context, newSoap({{"maximumDiscount", 20}}), 2e6).refusal,
            messageAlert("Enter a quantity of at most 1,000,000"));
  EXPECT_EQ(everything(), before);
}

TEST_F(ItemOperationsTest, AnEditWritesOnlyItsFieldsCheckedAgainstTheItemAsStored) {
  // After this device drew, another one links soda and lowers its price.
  store->update("items", "soda", {cloud::FieldChange::set("markedPrice", 50),
                                  cloud::FieldChange::set("linkedItems", Json::array({{{"itemID", "ice"}, {"quantity", 1}}}))});
  const auto before = everything();
  EXPECT_EQ(updateItem(*store, context, "soda", {{"maximumDiscount", 55}}),
            messageAlert("Maximum Discount should be less than marked price"));
  EXPECT_EQ(updateItem(*store, context, "soda", {{"stocks", Json::array()}}),
            messageAlert("The item editor does not change stocks"));
  EXPECT_EQ(updateItem(*store, context, "gone", {{"name", "Gone"}}), kItemGone);
  EXPECT_EQ(everything(), before);

  EXPECT_EQ(updateItem(*store, context, "soda", {{"name", "Soda 500ml"}, {"maximumDiscount", 10}}), std::nullopt);
  Json expected = before.at("items/soda");
  expected["name"] = "Soda 500ml";
  expected["maximumDiscount"] = 10;
  EXPECT_EQ(item("soda"), expected) << "the other device's price and link stay";
}

TEST_F(ItemOperationsTest, TheFeaturedListIsWorkedOutFromTheStoreAsStored) {
  // Twelve featured already, oldest first: "ice", then ids of items deleted since.
  Json twelve = Json::array({"ice"});
  for (int i = 1; i < 12; ++i) twelve.push_back("gone-" + std::to_string(i));
  store->update("stores", kCatalogueStore, {cloud::FieldChange::set("featuredItems", twelve)});
  store->update("items", "ice", {cloud::FieldChange::set("featured", true)});

  EXPECT_EQ(featureItem(*store, context, "soda", true), std::nullopt);
  Json list = store->get("stores", kCatalogueStore).data()["featuredItems"];
  ASSERT_EQ(list.size(), 12u);
  EXPECT_EQ(list[0], "gone-1");
  EXPECT_EQ(list[11], "soda");
  EXPECT_EQ(item("soda")["featured"], true);
  EXPECT_EQ(item("ice")["featured"], false) << "the oldest makes room and loses its star";

  EXPECT_EQ(featureItem(*store, context, "soda", false), std::nullopt);
  EXPECT_EQ(store->get("stores", kCatalogueStore).data()["featuredItems"].size(), 11u);
  EXPECT_EQ(item("soda")["featured"], false);

  // Training mode stars its own items; the list belongs to the store itself.
  context.isTrainingMode = true;
  tracked("soda", Json::object(), "training-items");
  const Json stores = store->get("stores", kCatalogueStore).data();
  EXPECT_EQ(featureItem(*store, context, "soda", true), std::nullopt);
  EXPECT_EQ(item("soda", "training-items")["featured"], true);
  EXPECT_EQ(store->get("stores", kCatalogueStore).data(), stores);
}

TEST_F(ItemOperationsTest, AMoveGoesOnlyIntoAnotherFolder) {
  const struct {
    const char* folder;
    std::optional<AlertText> refusal;
  } cases[] = {
      {"", messageAlert("Select folder first")},
      {"/Drinks", messageAlert("You have selected the same folder")},
      {"/Cold/Drinks", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(moveItem(*store, context, "soda", c.folder), c.refusal) << c.folder;
  EXPECT_EQ(item("soda")["folder"], "/Cold/Drinks");
  EXPECT_EQ(moveItem(*store, context, "gone", "/Cold"), kItemGone);
}

TEST_F(ItemOperationsTest, ALinkIsCheckedAgainstTheLinksStoredNow) {
  // After this device drew, another one makes ice use soda.
  store->update("items", "ice", {cloud::FieldChange::set("linkedItems", Json::array({{{"itemID", "soda"}, {"quantity", 1}}}))});
  const auto before = everything();
  const struct {
    const char* what;
    Json link;
    AlertText refusal;
  } refused[] = {
      {"a link back to soda", {{"itemID", "ice"}, {"quantity", 1}}, linkCycleAlert()},
      {"a link to itself", {{"itemID", "soda"}, {"quantity", 1}}, linkCycleAlert()},
      {"no quantity", {{"itemID", "glass"}, {"quantity", 0}}, messageAlert("Enter a quantity above 0")},
      {"too large a quantity", {{"itemID", "glass"}, {"quantity", 2e6}}, messageAlert("Enter a quantity of at most 1,000,000")},
      {"an item deleted since", {{"itemID", "gone"}, {"quantity", 1}}, messageAlert("The item to link is no longer in the store.")},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(linkItem(*store, context, "soda", r.link, {}), r.refusal) << r.what;
    EXPECT_EQ(linkOption(*store, context, "soda", {{"name", "Side"}, {"options", {{{"itemID", "glass"}, {"quantity", 1}}, r.link}}}),
              r.refusal)
        << r.what << " as an option";
  }
  EXPECT_EQ(linkOption(*store, context, "soda", {{"name", "Side"}, {"options", {{{"itemID", "glass"}, {"quantity", 1}}}}}),
            messageAlert("Option must be more than One! add more items to options"));
  EXPECT_EQ(everything(), before);

  // The link keeps the linked item's name as stored.
  EXPECT_EQ(linkItem(*store, context, "soda", {{"itemID", "glass"}, {"quantity", 0.5}, {"name", "old name"}}, {}),
            std::nullopt);
  EXPECT_EQ(item("soda")["linkedItems"], (Json::array({{{"itemID", "glass"}, {"quantity", 0.5}, {"name", "glass"}}})));
}

TEST_F(ItemOperationsTest, ALinkThatWouldTakeAnOrderBeyondTheBoundsIsRefused) {
  // A chain as deep as an order may follow: c0 uses c1, …, c31 uses c32.
  auto chainItem = [](std::size_t i) { return "c" + std::to_string(i); };
  for (std::size_t i = 0; i <= kMaxLinkDepth; ++i) {
    Json links = Json::array();
    if (i < kMaxLinkDepth) links.push_back({{"itemID", chainItem(i + 1)}, {"quantity", 1}});
    tracked(chainItem(i), {{"linkedItems", links}});
  }
  // As many links as an order may follow: a platter using ice in as many portions.
  Json portions = Json::array();
  for (std::size_t i = 0; i < kMaxOrderLinks; ++i) portions.push_back({{"itemID", "ice"}, {"quantity", 1 + i}});
  tracked("platter", {{"linkedItems", portions}});

  // The items that use an item, as the page finds them in its live list.
  std::vector<Json> loaded;
  for (const auto& doc : store->query(cloud::Query("items"))) {
    loaded.push_back(doc.data());
    loaded.back()["id"] = doc.id;
  }
  RecordList::Records records;
  for (const Json& item : loaded) records.push_back(&item);
  auto usersOf = [&](const char* id) { return itemsReaching(id, RecordList(records)); };

  const Json toSoda = {{"itemID", "soda"}, {"quantity", 1}};
  const auto before = everything();
  const struct {
    const char* what;
    std::function<std::optional<AlertText>()> link;
  } refused[] = {
      {"at the foot of the chain, which an order of its top then follows",
       [&] { return linkItem(*store, context, "c32", toSoda, usersOf("c32")); }},
      {"above the top of the chain",
       [&] { return linkItem(*store, context, "soda", {{"itemID", "c0"}, {"quantity", 1}}, usersOf("soda")); }},
      {"one link more than an order follows",
       [&] { return linkItem(*store, context, "platter", toSoda, usersOf("platter")); }},
      {"options more than an order follows",
       [&] {
         const Json option = {{"name", "Side"}, {"options", {toSoda, {{"itemID", "glass"}, {"quantity", 1}}}}};
         return linkOption(*store, context, "platter", option);
       }},
  };
  for (const auto& r : refused)
    EXPECT_EQ(r.link(), (AlertText{"Failed to link item!", "The links would reach too far",
                                   "an order can follow links at most 32 deep and at most 200 links in all", {"okay"}}))
        << r.what;
  EXPECT_EQ(everything(), before);

  // Within them: a link beside the foot of the chain, and the platter with one portion fewer.
  EXPECT_EQ(linkItem(*store, context, "c31", toSoda, usersOf("c31")), std::nullopt);
  portions.erase(portions.end() - 1);
  store->update("items", "platter", {cloud::FieldChange::set("linkedItems", portions)});
  EXPECT_EQ(linkItem(*store, context, "platter", toSoda, usersOf("platter")), std::nullopt);
}

TEST_F(ItemOperationsTest, FiguresNoShopDealsInAreRefusedAtTheWrite) {
  const auto before = everything();
  const struct {
    const char* what;
    std::function<std::optional<AlertText>()> write;
    std::string refusal;
  } cases[] = {
      {"a receipt of none", [&] { return saveStoke(*store, context, receipt("soda", 0, 40)); }, "Enter Quantity!"},
      {"a receipt of 2,000,000", [&] { return saveStoke(*store, context, receipt("soda", 2e6, 40)); },
       "Enter a quantity of at most 1,000,000"},
      {"a receipt without a price", [&] { return saveStoke(*store, context, receipt("soda", 6, nullptr)); }, "Enter Buying Price!"},
      {"a receipt at 1e308", [&] { return saveStoke(*store, context, receipt("soda", 6, 1e308)); },
       "Enter an amount of at most 100,000,000 Ksh"},
      {"a count of 2,000,000", [&] { return confirmResetStock(*store, context, "soda", 2e6, {}); },
       "Enter a quantity of at most 1,000,000"},
      {"a negative count", [&] { return confirmResetStock(*store, context, "soda", -1, {}); },
       "Enter a quantity of at most 1,000,000"},
      {"a threshold of 2,000,000", [&] { return updateStockAlertLimit(*store, context, "soda", 2e6); },
       "Enter a quantity of at most 1,000,000"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.write(), messageAlert(c.refusal)) << c.what;
  EXPECT_EQ(everything(), before);

  EXPECT_EQ(saveStoke(*store, context, receipt("soda", 1e6, 1e8)), std::nullopt) << "the limits themselves are figures";
  EXPECT_EQ(saveStoke(*store, context, receipt("gone", 6, 40)), kItemGone);
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

// "Min stock" left empty turns the threshold on and keeps the limit stored, rather than
// clearing it (the view would show a threshold of 0).
TEST_F(ItemOperationsTest, AnEmptyThresholdKeepsTheStoredLimit) {
  ASSERT_EQ(updateStockAlertLimit(*store, context, "soda", 7), std::nullopt);
  ASSERT_EQ(updateStockAlertLimit(*store, context, "soda", nullptr), std::nullopt);
  const Json soda = store->get("items", "soda").data();
  EXPECT_EQ(soda["stockAlertOn"], true);
  EXPECT_EQ(soda["stockAlertLimit"], 7);
}

}  // namespace
}  // namespace vendrika
