#pragma once
// The live state of one store in one mode (normal or training) on this server, shared by every
// session that operates it: the live lists, each held once (items with their figures, open
// bills, clients, pending mobile-money payments, and the lists limited to their newest
// records), and the store-wide upkeep that follows them (the folder repair, the item type
// spelling). A session keeps only its own: acting admin, device settings, pending lines,
// filters, limits, page state. SharedStores opens a state with its first session; it closes
// when the last one lets it go.
#include "ui/catalogue/item_search.h"
#include "ui/catalogue/live_items.h"
#include "ui/cloud/document_store.h"
#include "ui/common/record.h"
#include "ui/common/record_list.h"
#include "ui/context/live_list.h"
#include "ui/runtime/event_stream.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vendrika {

// The lists limited to their newest records, each by a limit of the session.
enum class LimitedListName { latestExpenditure, latestExtraIncome, allLogs, recentSales, deletedSales };
// The list's name as the pages know it.
const char* nameOf(LimitedListName list);

class SharedStoreState : public std::enable_shared_from_this<SharedStoreState> {
 public:
  SharedStoreState(cloud::DocumentStore& documents, std::string storeId, bool isTrainingMode);
  ~SharedStoreState();
  SharedStoreState(const SharedStoreState&) = delete;
  SharedStoreState& operator=(const SharedStoreState&) = delete;

  // Starts the listeners; a state is made shared before, so that they can reach it weakly.
  void open();

  const std::string& storeId() const { return storeId_; }
  bool isTrainingMode() const { return isTrainingMode_; }
  // The collection of this state's mode: training mode uses the "training-" twins.
  std::string collection(std::string_view name) const;

  LiveItems& items() { return items_; }
  const LiveItems& items() const { return items_; }
  bool itemsDelivered() const { return itemsDelivered_; }
  // The catalogue search, with the texts it keeps of the items shared by every session.
  ItemSearch& itemSearch() { return itemSearch_; }
  // Oldest first, by `created.time`.
  RecordList openBills() const { return openBills_.records(); }
  std::uint64_t openBillRevision(const Json& bill) const { return openBills_.revision(bill); }
  bool openBillsDelivered() const { return openBills_.delivered(); }
  RecordList allClients() const { return allClients_.records(); }
  RecordList wiredPays() const { return wiredPays_.records(); }

  // The list limited to its newest `limit` records, shared by the sessions that hold the same
  // limit and closed when none holds it any more.
  std::shared_ptr<const LiveList> limitedList(LimitedListName list, std::size_t limit);

  // Emits the name of a list ("allItems", "openBills", "allClients", ...) after it changed.
  runtime::EventStream<std::string> changed;

 private:
  struct LimitedList;

  cloud::Query byStore(std::string_view collectionName) const;
  cloud::Query limitedQuery(LimitedListName list, std::size_t limit) const;
  void onItems(const cloud::QuerySnapshot& snapshot);
  void onStoreDocument(const cloud::Document& doc);
  void repairFolders();
  void normaliseItemTypes(const std::vector<cloud::DocumentChange>& changes);
  // Opens a listener of changes that reaches this state weakly and emits `name` after `apply`.
  cloud::Subscription listen(const cloud::Query& query, const std::string& name,
                             std::function<void(SharedStoreState&, const cloud::QuerySnapshot&)> apply);

  cloud::DocumentStore& documents_;
  std::string storeId_;
  bool isTrainingMode_;

  LiveItems items_;
  ItemSearch itemSearch_{items_};
  bool itemsDelivered_ = false;
  LiveList openBills_;
  LiveList allClients_;
  LiveList wiredPays_;
  std::map<std::pair<LimitedListName, std::size_t>, std::weak_ptr<LimitedList>> limitedLists_;
  std::optional<Json> folders_;  // the store's folder tree, once the store document arrived
  bool foldersChanged_ = false;  // since the last repair

  // Last, so that they stop before the lists they fill go.
  cloud::Subscription storeListener_;
  cloud::Subscription itemsListener_;
  cloud::Subscription openBillsListener_;
  cloud::Subscription clientsListener_;
  cloud::Subscription wiredPaysListener_;
};

}  // namespace vendrika
