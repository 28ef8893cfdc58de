#pragma once
// The M-Pesa C2B confirmation endpoint: M-Pesa calls it for every payment into a registered till
// or pay-bill number, and each payment becomes one wired payment (`stkToolDirectPays`) of the
// store that owns the number, for the cashier to apply to a bill. The path carries a secret
// token known only to the deployment and M-Pesa; without one configured the endpoint is off.
#include "service/service_call.h"

namespace vendrika::service {

inline constexpr const char* kWiredPayments = "stkToolDirectPays";
inline constexpr const char* kMpesaConfirmationPrefix = "/mpesa/confirmation/";

// Whether `presented` is the configured token, in time independent of where they differ.
bool isMpesaToken(const std::string& presented, const std::string& configured);

// Whether `amount` (a number, or its decimal text) is a payment M-Pesa can have made: more than
// zero, at most 999,999,999.99 and in whole cents, written as plain digits with at most two
// after the point. Exponents, hexadecimal, infinities and dust are refused.
bool isMpesaAmount(const Json& amount);

// POST /mpesa/confirmation/<token>. Acknowledges with {"ResultCode": 0, "ResultDesc": "Accepted"}
// after writing the payment under its TransID (a repeated confirmation writes nothing new); an
// unknown short code, an amount that is not a payment (C2B00013), a field longer than 200
// characters or a malformed payment is rejected with a C2B result code and writes nothing.
http::HttpResponse confirmMpesaPayment(StoreServiceContext& context, const http::HttpRequest& request);

}  // namespace vendrika::service
