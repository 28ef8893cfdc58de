#pragma once
// The M-Pesa C2B endpoints: M-Pesa calls the confirmation for every payment into a registered
// till or pay-bill number, and each payment becomes one wired payment (`stkToolDirectPays`) of
// the store that proved the number its own, for the cashier to apply to a bill. The paths carry
// a secret token known only to the deployment and M-Pesa; without one configured the endpoints
// are off.
// M-Pesa refuses callback addresses that contain "mpesa", "m-pesa" or "safaricom", so the paths
// name neither.
#include "service/held_payments.h"
#include "service/service_call.h"

namespace vendrika::service {

inline constexpr const char* kC2bConfirmationPrefix = "/c2b/confirm/";
inline constexpr const char* kC2bValidationPrefix = "/c2b/validate/";

// Whether `presented` is the configured token, in time independent of where they differ.
bool isMpesaToken(const std::string& presented, const std::string& configured);

// Whether `amount` (a number, or its decimal text) is a payment M-Pesa can have made: more than
// zero, at most 999,999,999.99 and in whole cents, written as plain digits with at most two
// after the point. Exponents, hexadecimal, infinities and dust are refused.
bool isMpesaAmount(const Json& amount);

// POST /c2b/confirm/<token>. Acknowledges with {"ResultCode": 0, "ResultDesc": "Accepted"} after
// writing the payment under its TransID: as a wired payment of the store that proved its
// BusinessShortCode its own, or, when no store has, in the holding collection (where a store
// that only saved the number does not see it). A TransID recorded
// before is never written again, not even by another server process. An amount that is not a
// payment (C2B00013), a short code that is no till or pay-bill number (C2B00015), a field longer
// than 200 characters or a malformed payment is rejected with a C2B result code and writes
// nothing. The till's balance (`OrgAccountBalance`) is never stored.
http::HttpResponse confirmMpesaPayment(StoreServiceContext& context, const http::HttpRequest& request);

// POST /c2b/validate/<token>. Accepts every payment: which store it belongs to is settled when it
// is confirmed.
http::HttpResponse validateMpesaPayment(StoreServiceContext& context, const http::HttpRequest& request);

}  // namespace vendrika::service
