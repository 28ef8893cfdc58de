#pragma once
// /sms/add-user-to-device: a temporary 4-digit PIN with which a member unlocks a shared device
// for the first time (or after forgetting the PIN). It is mailed to the member alone: the device
// that asked gets only its hash, which is all it keeps, so whoever reads the answer has no PIN.
#include "service/service_call.h"
#include "ui/cloud/rate_limit.h"

namespace vendrika::service {

// Four random digits from the system's secure source, leading zeros kept.
std::string temporaryPin();

// Temporary PINs one member of one store may be sent an hour: each is four digits, so a stream
// of them would be a stream of guesses.
inline constexpr std::size_t kTemporaryPinsPerHour = 3;

// Body: `phone`, `email` (the member's), `store` (store id). The caller must be a member of the
// store, and `phone` must be the member's stored phone, both compared in their stored form (a
// phone that is no Kenyan number is refused with 400); 429 once the member was sent
// `kTemporaryPinsPerHour` PINs within the hour `limit` counts. The PIN is hashed on the worker
// pool (context.workers); then it is mailed and the answer is {"pinHash" (as cloud::hashPin makes
// it), "time"}.
void addUserToDevice(StoreServiceContext& context, cloud::RateLimit& limit, const ServiceCall& call,
                     http::HttpResponder respond);

}  // namespace vendrika::service
