#pragma once
// /v1/add-store: creates a store with the caller as its owning member.
#include "service/service_call.h"

namespace vendrika::service {

// Handles are unique in lower case. Each one is claimed by creating the document under the
// lower-cased handle in this collection, together with the store: of servers sharing one database
// and racing for one handle, exactly one makes its store.
inline constexpr const char* kStoreHandles = "storeHandles";

// Body: `store` {`storeName`, `userName`, `termsAndConditions` true}.
// Answers {"storeID", "userName"} (the handle in lower case).
http::HttpResponse addStore(StoreServiceContext& context, const ServiceCall& call);

}  // namespace vendrika::service
