#include "service/data_cleaning.h"

#include "service/client_fold.h"
#include "service/ledger_fold.h"
#include "service/store_access.h"

#include <algorithm>

namespace vendrika::service {

namespace {

constexpr const char* kItemCollections[] = {"items", "training-items"};
constexpr const char* kClientCollections[] = {"storeClients", "training-storeClients"};
constexpr int64_t kDayMs = 24 * 60 * 60 * 1000;

// A document with something to fold.
struct Waiting {
  const char* collection;
  std::string id;
};

std::vector<cloud::FieldChange> changesOf(const std::vector<LedgerFold>& folds) {
  std::vector<cloud::FieldChange> changes;
  for (const LedgerFold& fold : folds) {
    changes.push_back(cloud::FieldChange::arrayRemove(fold.list, fold.removed));
    changes.push_back(cloud::FieldChange::arrayUnion(fold.list, Json::array({fold.balance})));
  }
  return changes;
}

}  // namespace

http::HttpResponse cleanStoreData(StoreServiceContext& context, const ServiceCall& call) {
  const std::string& storeId = textField(call.body, "storeID");
  memberStore(context, storeId, call.caller);

  const int64_t now = context.clock();
  const int64_t cutoff = now - static_cast<int64_t>(context.retentionDays) * kDayMs;
  std::vector<Waiting> items, clients;
  for (const char* collection : kItemCollections) {
    for (const cloud::Document& item : context.store.query(cloud::Query(collection).where("storeID", "==", storeId)))
      if (!foldItemLedgers(item.data(), cutoff).empty()) items.push_back({collection, item.id});
  }
  for (const char* collection : kClientCollections) {
    for (const cloud::Document& client : context.store.query(cloud::Query(collection).where("storeID", "==", storeId)))
      if (foldClientTransactions(client.data(), cutoff)) clients.push_back({collection, client.id});
  }

  // Each document is folded from its lists as they are at the write, so an entry appended
  // meanwhile is neither lost nor folded twice, and the lots kept for costing are those of the
  // stock on hand at that moment.
  const std::size_t total = items.size() + clients.size();
  const std::size_t batch = std::min(total, std::max<std::size_t>(1, context.cleaningBatchSize));
  for (std::size_t i = 0; i < std::min(batch, items.size()); ++i)
    context.store.modify(items[i].collection, items[i].id,
                         [cutoff](const Json& current) { return changesOf(foldItemLedgers(current, cutoff)); });
  for (std::size_t i = items.size(); i < batch; ++i) {
    const Waiting& client = clients[i - items.size()];
    context.store.modify(client.collection, client.id, [cutoff](const Json& current) {
      std::vector<cloud::FieldChange> changes;
      if (auto folded = foldClientTransactions(current, cutoff))
        changes.push_back(cloud::FieldChange::set("transactions", std::move(*folded)));
      return changes;
    });
  }

  // How many documents still wait lets the caller see that each call gains ground.
  if (total > batch) return http::HttpResponse::json(200, Json{{"requestRecleaning", true}, {"remaining", total - batch}});
  return http::HttpResponse::json(200, Json{{"requestRecleaning", false}, {"time", now}});
}

}  // namespace vendrika::service
