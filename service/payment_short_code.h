#pragma once
// A store's M-Pesa short code: the till (buy goods) or pay-bill number its customers pay into.
// It is set by the owner and kept in the store-admins document. Saving a number is not owning
// it: the number's payments, with their payers' names and phones, go to a store only once it has
// proven the number is its own, in one of two ways:
//   - M-Pesa accepted the registration of the store service's confirmation addresses for the
//     number (with the M-Pesa settings, when the number is saved), or
//   - the owner gave the code (TransID) of a recent payment made to the number, one of the
//     payments held for it.
// A proven number is claimed by a document under the number itself (`storeID`, `proof`, `time`),
// which makes it one store's only and finds the store when a payment arrives. Until a store has
// proven a number, any store may save it (so saving cannot keep the number from the store that
// owns it), its payments stay held, and none of those stores sees them.
#include "service/service_call.h"
#include "ui/cloud/rate_limit.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vendrika::service {

inline constexpr const char* kPaymentShortCodes = "paymentShortCodes";
// A payment whose code proves a number arrived this recently.
inline constexpr std::int64_t kProofPaymentMaxAgeMs = 7LL * 24 * 60 * 60 * 1000;
// Wrong payment codes a store may give within an hour.
inline constexpr std::size_t kWrongProofsPerHour = 10;

// 5 to 7 digits, as M-Pesa till and pay-bill numbers are.
bool isValidShortCode(std::string_view code);

// The id of the store that proved the short code its own.
std::optional<std::string> storeOfShortCode(cloud::DocumentStore& store, const std::string& code);

// Body: `storeID`, `shortCode`, `kind` ("till" or "paybill"). Owner only; refused with 409 when
// another store has proven the number. Sets `mpesaShortCode`, `mpesaShortCodeKind`,
// `mpesaQRCodeActive` true and `mpesaShortCodeProven` (whether the store has proven this
// number). Answers {"mpesaShortCode", "mpesaShortCodeKind", "mpesaShortCodeProven"}. With the
// M-Pesa settings it first registers the store service's confirmation and validation addresses
// for the number and answers once M-Pesa has; M-Pesa's acceptance proves the number, and the
// payments held for it become the store's. A failed registration proves nothing (saving the
// number again retries) and answers M-Pesa's status with "The number is saved, but M-Pesa will
// not send its payments here: " and the reason.
void setPaymentShortCode(StoreServiceContext& context, const ServiceCall& call, http::HttpResponder respond);

// Body: `storeID`, `transID`. Owner only. Proves the store's saved number with the code of a
// payment made to it within kProofPaymentMaxAgeMs and held for it; the payments held for the
// number become the store's. Answers as setPaymentShortCode; proving a number already proven by
// the store answers the same. A code that proves nothing is refused with one message whatever
// the reason (unknown, paid to another number, too old), and only kWrongProofsPerHour of them
// per store are heard in an hour (`wrongProofs`).
http::HttpResponse provePaymentShortCode(StoreServiceContext& context, cloud::RateLimit& wrongProofs,
                                         const ServiceCall& call);

}  // namespace vendrika::service
