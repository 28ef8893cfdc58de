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

struct ItemCleaning {
  const char* collection;
  std::string id;
  std::vector<LedgerFold> folds;
};

struct ClientCleaning {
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
  std::vector<ItemCleaning> waiting;
  for (const char* collection : kItemCollections) {
    for (const cloud::Document& item : context.store.query(cloud::Query(collection).where("storeID", "==", storeId))) {
      auto folds = foldItemLedgers(item.data(), cutoff);
      if (!folds.empty()) waiting.push_back({collection, item.id, std::move(folds)});
    }
  }
  std::vector<ClientCleaning> clients;
  for (const char* collection : kClientCollections) {
    for (const cloud::Document& client : context.store.query(cloud::Query(collection).where("storeID", "==", storeId)))
      if (foldClientTransactions(client.data(), context.clientFolding)) clients.push_back({collection, client.id});
  }

  const std::size_t total = waiting.size() + clients.size();
  const std::size_t batch = std::min(total, std::max<std::size_t>(1, context.cleaningBatchSize));
  for (std::size_t i = 0; i < std::min(batch, waiting.size()); ++i)
    context.store.update(waiting[i].collection, waiting[i].id, changesOf(waiting[i].folds));
  for (std::size_t i = waiting.size(); i < batch; ++i) {
    // Folded from the list as it is at the write, so a debt or payment appended meanwhile is
    // neither lost nor folded twice.
    const ClientCleaning& client = clients[i - waiting.size()];
    context.store.modify(client.collection, client.id, [&context](const Json& current) {
      std::vector<cloud::FieldChange> changes;
      if (auto folded = foldClientTransactions(current, context.clientFolding))
        changes.push_back(cloud::FieldChange::set("transactions", std::move(*folded)));
      return changes;
    });
  }

  // How many documents still wait lets the caller see that each call gains ground.
  if (total > batch) return http::HttpResponse::json(200, Json{{"requestRecleaning", true}, {"remaining", total - batch}});
  return http::HttpResponse::json(200, Json{{"requestRecleaning", false}, {"time", now}});
}

}  // namespace vendrika::service
