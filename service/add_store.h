#pragma once
// /v1/add-store: creates a store with the caller as its owning member.
#include "service/service_call.h"

namespace vendrika::service {

// Handles are unique in lower case. Each one is claimed by a document under the lower-cased
// handle in this collection before the store is made. Requests of one server run one at a time,
// so its check and claim never interleave; servers sharing one database could both pass the check
// only within the same instant, as the document store has no write that fails on an existing id.
inline constexpr const char* kStoreHandles = "storeHandles";
inline constexpr std::size_t kMaxHandleLength = 100;

// True for a handle of 1 to kMaxHandleLength letters, digits and '_'.
bool isValidHandle(std::string_view handle);

// Body: `store` {`storeName`, `userName`, `termsAndConditions` true}.
// Answers {"storeID", "userName"} (the handle in lower case).
server::HttpResponse addStore(StoreServiceContext& context, const ServiceCall& call);

}  // namespace vendrika::service
