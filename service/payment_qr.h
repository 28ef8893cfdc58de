#pragma once
// /v1/gen_store_qr_code: a QR code asking the customer to pay the bill's balance into the store's
// M-Pesa till or pay-bill number.
#include "service/service_call.h"

namespace vendrika::service {

// The text inside the code: a compact JSON payment request naming the transaction kind
// ("BG" buy goods for a till, "PB" pay bill), the short code, the invoice number as reference
// (the account number of a pay-bill payment), the amount and the store's name.
std::string paymentRequestText(const std::string& kind, const std::string& shortCode, const std::string& invoiceNo,
                               double amount, const std::string& storeName);

// Body: `storeID`, `invoiceNo`, `total` (> 0). Members only. Answers {"statusCode": 200,
// "body": {"QRCode": base64 PNG}}; 409 when the store has no active short code.
http::HttpResponse genStoreQrCode(StoreServiceContext& context, const ServiceCall& call);

}  // namespace vendrika::service
