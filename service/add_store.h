#pragma once
// /v1/add-store: creates a store with the caller as its owning member.
#include "service/service_call.h"

namespace vendrika::service {

// Handles are unique in lower case; each one is claimed by a document under the lower-cased
// handle in this collection before the store is made, so a taken handle is refused even when
// the store documents were written by another server process.
inline constexpr const char* kStoreHandles = "storeHandles";

// True for a non-empty handle of letters, digits and '_' only.
bool isValidHandle(std::string_view handle);

// Body: `store` {`storeName`, `userName`, `termsAndConditions` true}.
// Answers {"storeID", "userName"} (the handle in lower case).
server::HttpResponse addStore(StoreServiceContext& context, const ServiceCall& call);

}  // namespace vendrika::service
