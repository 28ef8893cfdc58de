/*
 * Keeps one store's lists live through document listeners. `open` starts them; each list delivery
 * is applied to its list and then announced by name through `changed`, while the store document
 * and the items together also drive the folder repair. The callbacks hold the state weakly, so a
 * listener never keeps it alive. `open` needs the state to be owned by a `shared_ptr` already, or
 * the weak pointers it hands out are empty.
 */
#include "ui/context/shared_store_state.h"

#include "ui/catalogue/acting_context.h"
#include "ui/catalogue/folders.h"
#include "ui/catalogue/item.h"
#include "ui/cloud/document_records.h"

#include <cstdio>

namespace vendrika {

namespace {
// Diagnostics go to the console only.
void consoleLine(const std::string& line) { std::fprintf(stderr, "store state: %s\n", line.c_str()); }

// A strict less-than, as a sort order requires: of two bills with the same time neither comes
// first.
bool createdEarlier(const Json& a, const Json& b) {
  return num(field(a, "created"), "time") < num(field(b, "created"), "time");
}
}  // namespace

// `limitedList` emits this same text through `changed`, so a changed spelling also changes what
// subscribers hear.
const char* nameOf(LimitedListName list) {
  switch (list) {
    case LimitedListName::latestExpenditure: return "latestExpenditure";
    case LimitedListName::latestExtraIncome: return "latestExtraIncome";
    case LimitedListName::allLogs: return "allLogs";
    case LimitedListName::recentSales: return "recentSales";
    case LimitedListName::deletedSales: return "deletedSales";
  }
  return "";
}

// One allocation holds the list and its subscription, so whoever keeps the list keeps it being
// updated.
struct SharedStoreState::LimitedList {
  LiveList list;
  cloud::Subscription subscription;  // last: it stops before the list goes
};

SharedStoreState::SharedStoreState(cloud::DocumentStore& documents, std::string storeId, bool isTrainingMode)
    : documents_(documents), storeId_(std::move(storeId)), isTrainingMode_(isTrainingMode), openBills_(createdEarlier) {}

SharedStoreState::~SharedStoreState() = default;

std::string SharedStoreState::collection(std::string_view name) const {
  // Direct payments have no training twin, so their name stays bare in both modes; "bills" becomes
  // "training-bills".
  if (isTrainingMode_ && name != "stkToolDirectPays") return "training-" + std::string(name);
  return std::string(name);
}

// The list queries all start here, which confines them to this store and this mode's collection.
cloud::Query SharedStoreState::byStore(std::string_view collectionName) const {
  return cloud::Query(collection(collectionName)).where("storeID", "==", storeId_);
}

// The `true` asks for descending order, so `take` keeps the newest records and not the oldest.
cloud::Query SharedStoreState::limitedQuery(LimitedListName list, std::size_t limit) const {
  switch (list) {
    case LimitedListName::latestExpenditure: return byStore("expenses").order("date", true).take(limit);
    case LimitedListName::latestExtraIncome: return byStore("additionalIncomes").order("date", true).take(limit);
    case LimitedListName::allLogs: return byStore("logs").order("theLog.time", true).take(limit);
    case LimitedListName::recentSales:
      return byStore("bills").where("active", "==", false).order("closingTime", true).take(limit);
    case LimitedListName::deletedSales: return byStore("trash").order("created.time", true).take(limit);
  }
  // Reached only by a value outside the enum, and asks for no records.
  return byStore("logs").take(0);
}

void SharedStoreState::open() {
  std::weak_ptr<SharedStoreState> weak = weak_from_this();
  // The store document is read from "stores" in both modes, without the training prefix.
  storeListener_ = documents_.listenDocument(
      "stores", storeId_,
      [weak](const cloud::Document& doc) {
        if (auto self = weak.lock()) self->onStoreDocument(doc);
      },
      [](const std::string& error) { consoleLine("store listener stopped: " + error); });
  // Open bills first: their first delivery comes first, so the items arrive with their reserved
  // quantities known instead of being given figures twice.
  openBillsListener_ = listen(byStore("bills").where("active", "==", true), "openBills",
                              [](SharedStoreState& self, const cloud::QuerySnapshot& snapshot) {
                                // Figures follow the bills: each changed bill refigures the items it changes.
                                self.openBills_.apply(snapshot, [&self](const Json* before, const Json* after) {
                                  self.items_.billChanged(before, after);
                                });
                              });
  itemsListener_ = listen(byStore("items").where("active", "==", true), "allItems",
                          [](SharedStoreState& self, const cloud::QuerySnapshot& snapshot) { self.onItems(snapshot); });
  clientsListener_ = listen(byStore("storeClients"), "allClients",
                            [](SharedStoreState& self, const cloud::QuerySnapshot& snapshot) {
                              self.allClients_.apply(snapshot);
                            });
  // Wired payments are real customers' money, which a practice sale must never take: training
  // mode offers none.
  if (!isTrainingMode_)
    wiredPaysListener_ = listen(byStore("stkToolDirectPays").where("used", "==", false), "wiredPays",
                                [](SharedStoreState& self, const cloud::QuerySnapshot& snapshot) {
                                  self.wiredPays_.apply(snapshot);
                                });
}

cloud::Subscription SharedStoreState::listen(
    const cloud::Query& query, const std::string& name,
    std::function<void(SharedStoreState&, const cloud::QuerySnapshot&)> apply) {
  std::weak_ptr<SharedStoreState> weak = weak_from_this();
  return documents_.listenChanges(
      query,
      [weak, name, apply = std::move(apply)](const cloud::QuerySnapshot& snapshot) {
        auto self = weak.lock();
        if (!self) return;
        // Applied before the name goes out, so a subscriber that reads the list at once finds the
        // new content.
        apply(*self, snapshot);
        self->changed.emit(name);
      },
      // The list keeps its last content; nothing is shown to the user.
      [name](const std::string& error) { consoleLine("live list " + name + " stopped: " + error); });
}

std::shared_ptr<const LiveList> SharedStoreState::limitedList(LimitedListName list, std::size_t limit) {
  // Entries whose holders have all gone are dropped here, so the map does not grow with every
  // limit ever asked for.
  std::erase_if(limitedLists_, [](const auto& entry) { return entry.second.expired(); });
  // A new key gets an empty pointer, whose `lock` fails, so the list is opened below. Limits of 50
  // and 100 on the same list are two entries with a listener each.
  std::weak_ptr<LimitedList>& held = limitedLists_[{list, limit}];
  // The pointer returned points at the list but shares ownership of the whole `LimitedList`, so
  // holding it keeps the subscription open too.
  if (auto open = held.lock()) return std::shared_ptr<const LiveList>(open, &open->list);
  auto opened = std::make_shared<LimitedList>();
  std::weak_ptr<SharedStoreState> weak = weak_from_this();
  // Weak because the subscription lives inside `opened`: a strong pointer in its own callback
  // could keep the list alive after its last holder left.
  std::weak_ptr<LimitedList> target = opened;
  const std::string name = nameOf(list);
  opened->subscription = documents_.listenChanges(
      limitedQuery(list, limit),
      [weak, target, name](const cloud::QuerySnapshot& snapshot) {
        auto self = weak.lock();
        auto limited = target.lock();
        if (!self || !limited) return;
        limited->list.apply(snapshot);
        self->changed.emit(name);
      },
      [name](const std::string& error) { consoleLine("live list " + name + " stopped: " + error); });
  held = opened;
  return std::shared_ptr<const LiveList>(opened, &opened->list);
}

void SharedStoreState::onItems(const cloud::QuerySnapshot& snapshot) {
  items_.apply(snapshot.changes);
  if (!itemsDelivered_) {
    // Set before `repairFolders` runs, which does nothing until the items have been delivered.
    itemsDelivered_ = true;
    normaliseItemTypes(snapshot.changes);
  }
  repairFolders();
}

void SharedStoreState::onStoreDocument(const cloud::Document& doc) {
  // A missing document leaves the last known tree in place.
  if (!doc.exists) return;
  const Json& tree = field(doc.data(), "folders");
  // The store document also arrives when other fields change; only a different tree marks a repair
  // as due.
  if (!folders_ || *folders_ != tree) {
    folders_ = tree;
    foldersChanged_ = true;
  }
  repairFolders();
}

// The tree lacks a folder only when it changed or an item brought a new path since the last
// repair, so the walk covers the store's distinct paths then, and nothing otherwise.
void SharedStoreState::repairFolders() {
  // The store document and the items may arrive in either order; the repair waits until both are
  // there.
  if (!folders_ || !itemsDelivered_) return;
  // Taken before the test, so new paths are collected even when the changed tree alone would call
  // for a repair.
  const bool newPaths = items_.takeNewFolderPaths();
  if (!newPaths && !foldersChanged_) return;
  // Cleared before the attempt, so a repair that fails is not repeated until the tree changes or a
  // new path comes.
  foldersChanged_ = false;
  try {
    checkForMissingFolder(documents_, storeId_, *folders_, items_.folderPaths());
  } catch (const std::exception& e) {
    // Caught here because an exception would leave `onItems` and skip the announcement that the
    // items changed.
    consoleLine(std::string("folder repair not written: ") + e.what());
  }
}

// Once per opening of the store: the first delivery names every item.
void SharedStoreState::normaliseItemTypes(const std::vector<cloud::DocumentChange>& changes) {
  Json misspelt = Json::array();
  for (const auto& change : changes)
    if (text(change.document.data(), "type") == kOldTrackStockType) misspelt.push_back(cloud::recordOf(change.document));
  // Without a misspelt type nothing is written.
  if (misspelt.empty()) return;
  ActingContext context;
  context.storeId = storeId_;
  context.isTrainingMode = isTrainingMode_;
  try {
    toBeDeleted(documents_, context, misspelt);
  } catch (const std::exception& e) {
    consoleLine(std::string("item type not rewritten: ") + e.what());
  }
}

}  // namespace vendrika
