#include "service/data_cleaning.h"

#include "service/ledger_fold.h"
#include "service/store_access.h"

#include <algorithm>

namespace vendrika::service {

namespace {

constexpr const char* kItemCollections[] = {"items", "training-items"};
constexpr int64_t kDayMs = 24 * 60 * 60 * 1000;

struct ItemCleaning {
  const char* collection;
  std::string id;
  std::vector<LedgerFold> folds;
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
  const std::size_t batch = std::min(waiting.size(), std::max<std::size_t>(1, context.cleaningBatchSize));
  for (std::size_t i = 0; i < batch; ++i)
    context.store.update(waiting[i].collection, waiting[i].id, changesOf(waiting[i].folds));

  // How many items still wait lets the caller see that each call gains ground.
  if (waiting.size() > batch)
    return http::HttpResponse::json(200, Json{{"requestRecleaning", true}, {"remaining", waiting.size() - batch}});
  return http::HttpResponse::json(200, Json{{"requestRecleaning", false}, {"time", now}});
}

}  // namespace vendrika::service
