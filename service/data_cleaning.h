#pragma once
// /v1/data_cleaning: folds the stock history of a store's items and the transactions of its
// clients that are older than the retention window (normal and training), in batches; the
// caller repeats the request while more remains.
#include "service/service_call.h"

namespace vendrika::service {

// Body: `storeID`. Members only. Folds up to `cleaningBatchSize` items and clients; answers
// {"requestRecleaning": true, "remaining": documents still waiting} when more wait, else
// {"requestRecleaning": false, "time"}.
http::HttpResponse cleanStoreData(StoreServiceContext& context, const ServiceCall& call);

}  // namespace vendrika::service
