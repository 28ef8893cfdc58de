#pragma once
// A store's M-Pesa short code: the till (buy goods) or pay-bill number its customers pay into.
// It is set by the owner and kept in the store-admins document; each code is also claimed by a
// document under the code itself, which makes it belong to one store only (so no store can
// receive another store's payment confirmations) and finds the store when a payment arrives.
#include "service/service_call.h"

#include <optional>

namespace vendrika::service {

inline constexpr const char* kPaymentShortCodes = "paymentShortCodes";

// 5 to 7 digits, as M-Pesa till and pay-bill numbers are.
bool isValidShortCode(std::string_view code);

// The id of the store that owns the short code.
std::optional<std::string> storeOfShortCode(cloud::DocumentStore& store, const std::string& code);

// Body: `storeID`, `shortCode`, `kind` ("till" or "paybill"). Owner only. Sets `mpesaShortCode`,
// `mpesaShortCodeKind` and `mpesaQRCodeActive` true, and makes the payments held for the number
// the store's wired payments. Answers {"mpesaShortCode", "mpesaShortCodeKind"}. With the M-Pesa
// settings it first registers the store service's confirmation and validation addresses for the
// number and answers once M-Pesa has; a failed registration keeps the claim (saving the number
// again retries) and answers M-Pesa's status with "The number is saved, but M-Pesa will not send
// its payments here: " and the reason.
void setPaymentShortCode(StoreServiceContext& context, const ServiceCall& call, http::HttpResponder respond);

}  // namespace vendrika::service
