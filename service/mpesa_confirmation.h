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

// POST /mpesa/confirmation/<token>. Acknowledges with {"ResultCode": 0, "ResultDesc": "Accepted"}
// after writing the payment under its TransID (a repeated confirmation writes nothing new); an
// unknown short code or a malformed payment is rejected with a C2B result code and writes nothing.
server::HttpResponse confirmMpesaPayment(StoreServiceContext& context, const server::HttpRequest& request);

}  // namespace vendrika::service
