#pragma once
// Changing a store's owner takes two steps: the owner asks (/v1/change_owner) and receives an
// e-mailed link; opening it shows what will change and one button that confirms it. The link is
// single-use and valid for 30 minutes; only the SHA-256 of its token is stored.
#include "service/service_call.h"

namespace vendrika::service {

inline constexpr const char* kOwnerChangeRequests = "ownerChangeRequests";
inline constexpr const char* kConfirmOwnerChangePath = "/v1/change_owner/confirm";
inline constexpr int64_t kOwnerChangeLifetimeMs = 30 * 60 * 1000;

// Body: `store` (the store record, its `id` used), `newAdmin` (an admin record of a member other
// than the owner; its `id` and `details.email` used). Owner only. Answers {"sent": true}.
http::HttpResponse requestOwnerChange(StoreServiceContext& context, const ServiceCall& call);

// GET with ?token=: the confirmation page (or why the link no longer works).
http::HttpResponse showOwnerChange(StoreServiceContext& context, const http::HttpRequest& request);
// POST of the page's form (token=...): makes the change and says so.
http::HttpResponse confirmOwnerChange(StoreServiceContext& context, const http::HttpRequest& request);

}  // namespace vendrika::service
