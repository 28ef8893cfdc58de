#pragma once
// /v1/gen_store_qr_code: a QR code, made by M-Pesa, asking the customer to pay the bill's balance
// into the store's till or pay-bill number.
#include "service/service_call.h"

#include <cstdint>

namespace vendrika::service {

inline constexpr const char* kQrNeedsSettings = "M-Pesa QR needs the payment service settings";

// The whole shillings a QR code asks for: the balance rounded up, as M-Pesa takes no cents.
std::int64_t qrAmount(double balance);

// Body: `storeID`, `invoiceNo`, `total` (> 0). Members only. Answers later, once M-Pesa has made
// the code: {"statusCode": 200, "body": {"QRCode": base64 PNG}}; 409 when the store has no active
// short code; 503 kQrNeedsSettings without the M-Pesa settings; M-Pesa's failures with their
// status and text (DarajaError).
void genStoreQrCode(StoreServiceContext& context, const ServiceCall& call, http::HttpResponder respond);

}  // namespace vendrika::service
