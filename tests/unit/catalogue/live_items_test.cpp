// The live item list against a list rebuilt from scratch: after any sequence of item changes
// and open-bill changes, every held order and every figure must be what sorting the whole list
// and computing every figure afresh gives.
#include "ui/catalogue/live_items.h"

#include "ui/catalogue/item_details.h"
#include "ui/cloud/document_records.h"
#include "ui/common/sorting.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace vendrika {
namespace {

using Kind = cloud::DocumentChange::Kind;

// The fields are copied into a record of the document's own, so a later change to the store's map
// can't reach a document already delivered.
cloud::Document document(const std::string& id, const Json& fields) {
  return cloud::Document{id, std::make_shared<const Json>(fields), true};
}

// The store as the listeners would see it: item documents and open bills by id.
struct Store {
  std::map<std::string, Json> items;
  std::map<std::string, Json> bills;

  // Every item with its figures, computed afresh, in id order (the order the list is read in).
  Json expectedItems() const {
    // The local list hides the member of the same name, hence the this-> in the loop. Reservations
    // are summed anew from every bill, so they share no running total with the list under test.
    Json bills = Json::array();
    for (const auto& [id, bill] : this->bills) bills.push_back(bill);
    const Reservations reserved(bills, Json::array());
    Json list = Json::array();
    // The map walks its ids as text, so item10 comes before item2. This is the order the records
    // have before any sort, and so the one that items with equal keys start from.
    for (const auto& [id, fields] : items) {
      Json record = cloud::recordOf(document(id, fields));
      addItemFigures(record, reserved);
      list.push_back(record);
    }
    return list;
  }
};

// Several fields are left out at random, so the sorts also meet items without a name or a price,
// and items that track no stock have no stock figure to sort by.
Json randomItem(std::mt19937& random) {
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  Json item = {{"storeID", "s1"}, {"active", true}, {"trackStock", pick(5) != 0},
               {"folder", pick(2) ? "/Drinks" : "/Food/Hot"}};
  if (pick(4)) item["name"] = std::string(1, static_cast<char>('a' + pick(6)));  // many ties
  if (pick(3)) item["markedPrice"] = pick(4) * 50;
  if (pick(3)) item["stockAlertLimit"] = pick(4);
  Json stocks = Json::array(), sales = Json::array();
  for (int i = pick(3); i > 0; --i) stocks.push_back({{"quantity", pick(8)}, {"time", i}});
  // Quantities are whole or half numbers, which a double holds exactly. Sums therefore come out
  // the same in whatever order they are added, and the figures can be compared with plain
  // equality.
  for (int i = pick(3); i > 0; --i) sales.push_back({{"quantity", pick(4) / 2.0}, {"time", i}});
  item["stocks"] = stocks;
  item["sales"] = sales;
  return item;
}

TEST(LiveItems, OrdersAndFiguresMatchAListBuiltAfresh) {
  // The seed is fixed and numbers are drawn with a plain remainder, so each run goes through the
  // same steps and a failing step number can be reproduced.
  std::mt19937 random(20240508);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto itemIdOf = [](int n) { return "item" + std::to_string(n); };

  Store store;
  LiveItems live;
  const std::vector<std::pair<std::string, bool>> sortings = {
      {"totalSold", true}, {"name", false}, {"currentStock", false}, {"markedPrice", true}, {"openBills", true}};
  std::vector<std::shared_ptr<const ItemOrder>> orders;
  // The orders are asked for while the list is still empty, so each record has to find its place
  // as it arrives. Keeping the pointers here keeps the orders alive through the whole test.
  for (const auto& [key, descending] : sortings) orders.push_back(live.order({{key, descending}}));

  // A failed ASSERT leaves only this lambda, not the test, so later steps still run and report.
  // The first step reported is the one that broke the list.
  auto check = [&](int step) {
    const Json expected = store.expectedItems();
    ASSERT_EQ(live.size(), expected.size()) << step;
    for (const Json& item : expected) {
      const Json* held = live.find(text(item, "id"));
      ASSERT_NE(held, nullptr) << step;
      EXPECT_EQ(*held, item) << "step " << step;
    }
    for (std::size_t o = 0; o < orders.size(); ++o) {
      Json sorted = expected;
      // The fresh list is sorted by the key and direction the order itself reports. Only ids are
      // compared, since the records were already matched above.
      util::sortArrayMarks(sorted, orders[o]->key(), orders[o]->descending());
      std::vector<std::string> want, got;
      for (const Json& item : sorted) want.push_back(text(item, "id"));
      for (const Json& item : orders[o]->records()) got.push_back(text(item, "id"));
      ASSERT_EQ(got, want) << "step " << step << ", order by " << orders[o]->key();
    }
  };

  // The first delivery names many items at once.
  std::vector<cloud::DocumentChange> first;
  // Only ids 0 to 119 are loaded here, while later steps draw from 0 to 149. Thirty ids thus start
  // out unknown and can be added later, or be named by a bill before they exist.
  for (int n = 0; n < 120; ++n) {
    store.items[itemIdOf(n)] = randomItem(random);
    first.push_back({Kind::Added, document(itemIdOf(n), store.items[itemIdOf(n)])});
  }
  live.apply(first);
  check(0);

  for (int step = 1; step <= 400; ++step) {
    const int what = pick(10);
    if (what < 5) {  // an item changes, comes or goes
      const std::string id = itemIdOf(pick(150));
      auto found = store.items.find(id);
      if (found != store.items.end() && pick(4) == 0) {
        // The removal is delivered before the erase because the document is built from the entry
        // that the iterator points to.
        live.apply({{Kind::Removed, document(id, found->second)}});
        store.items.erase(found);
      } else {
        const Kind kind = found == store.items.end() ? Kind::Added : Kind::Modified;
        store.items[id] = randomItem(random);
        live.apply({{kind, document(id, store.items[id])}});
      }
    } else {  // an open bill is opened, changed or closed, naming items loaded or not
      const std::string id = "bill" + std::to_string(pick(12));
      auto found = store.bills.find(id);
      // The old bill is copied, since the stored one is erased or overwritten below while
      // billChanged still needs its earlier lines. A null pointer on either side means there was,
      // or is, no bill.
      const Json before = found == store.bills.end() ? Json() : found->second;
      if (found != store.bills.end() && pick(3) == 0) {
        store.bills.erase(found);
        live.billChanged(&before, nullptr);
      } else {
        // A cart holds up to three lines and may be empty, name one item twice or carry a quantity
        // of 0.
        Json cart = Json::array();
        for (int l = pick(4); l > 0; --l)
          cart.push_back({{"id", itemIdOf(pick(150))}, {"orderQuantity", pick(6) / 2.0}});
        store.bills[id] = {{"active", true}, {"cart", cart}};
        live.billChanged(before.is_null() ? nullptr : &before, &store.bills[id]);
      }
    }
    check(step);
  }
}

TEST(LiveItems, AnOrderAskedForLaterStartsInOrderAndOrdersGoWithTheirHolders) {
  LiveItems live;
  // Beta is delivered first and has the higher id, so Alpha can lead only if the order is sorted
  // by name when it is asked for.
  live.apply({{Kind::Added, document("b", {{"name", "Beta"}})}, {Kind::Added, document("a", {{"name", "Alpha"}})}});
  auto byName = live.order({{"name", false}});
  EXPECT_EQ(byName->records()[0]["name"], "Alpha");
  EXPECT_EQ(live.order({{"name", false}}), byName) << "holders of one order share it";
  std::weak_ptr<const ItemOrder> held = byName;
  byName.reset();
  // The pointer is looked at only after another delivery, so the list may let go of the order at
  // once or when it next applies changes.
  live.apply({{Kind::Added, document("c", {{"name", "Gamma"}})}});
  EXPECT_TRUE(held.expired()) << "an order nobody holds is not kept";
}

TEST(LiveItems, FolderPathsAreCountedAndNewOnesReported) {
  LiveItems live;
  live.apply({{Kind::Added, document("a", {{"folder", "/Drinks"}})}});
  EXPECT_TRUE(live.takeNewFolderPaths());
  // The earlier call took the report of new paths, so only this delivery counts: one item joins a
  // known path and another is saved again with the path it had.
  live.apply({{Kind::Added, document("b", {{"folder", "/Drinks"}})}, {Kind::Modified, document("a", {{"folder", "/Drinks"}})}});
  EXPECT_FALSE(live.takeNewFolderPaths()) << "a path some item already had is not new";
  live.apply({{Kind::Modified, document("b", {{"folder", "/Food"}})}});
  EXPECT_TRUE(live.takeNewFolderPaths());
  EXPECT_EQ(live.folderPaths(), (std::vector<std::string>{"/Drinks", "/Food"}));
  // Moving b to /Food left a as the last item in /Drinks. Removing a brings that count to zero and
  // the path goes.
  live.apply({{Kind::Removed, document("a", {{"folder", "/Drinks"}})}});
  EXPECT_EQ(live.folderPaths(), (std::vector<std::string>{"/Food"}));
}

}  // namespace
}  // namespace vendrika

namespace vendrika {
namespace {

// Sorted by name descending and then by stock: items of equal stock keep the name order they
// had, also as items come and change, not the order of their ids.
TEST(LiveItems, ItemsEqualByTheSortKeyKeepTheEarlierSortsOrder) {
  LiveItems live;
  auto stocked = [](const char* name, double quantity) {
    return Json{{"name", name}, {"trackStock", true}, {"stocks", {{{"quantity", quantity}, {"time", 1}}}}};
  };
  live.apply({{Kind::Added, document("1", stocked("Apple", 5))}, {Kind::Added, document("2", stocked("Banana", 5))},
              {Kind::Added, document("3", stocked("Cherry", 5))}, {Kind::Added, document("4", stocked("Date", 2))}});
  const auto order = live.order({{"currentStock", true}, {"name", true}});
  auto names = [&] {
    std::vector<std::string> all;
    for (const Json& item : order->records()) all.push_back(text(item, "name"));
    return all;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"Cherry", "Banana", "Apple", "Date"}));
  // At 5 all four items tie on stock, so the name order alone decides and Date moves from last to
  // first. Falling back on ids would put Apple first.
  live.apply({{Kind::Modified, document("4", stocked("Date", 5))}});
  EXPECT_EQ(names(), (std::vector<std::string>{"Date", "Cherry", "Banana", "Apple"}));
}

}  // namespace
}  // namespace vendrika
