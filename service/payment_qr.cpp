/*
 * Asks M-Pesa for a QR code that pays a bill into the store's number. All checks and the read of
 * the store's record come before callDaraja, so a refusal is thrown at once. The worker gets a
 * finished request and never reads the store, and the answer follows through the responder.
 */
#include "service/payment_qr.h"

#include "service/payment_short_code.h"
#include "service/store_access.h"
#include "ui/common/money.h"

namespace vendrika::service {

// Works in whole cents so the integer division rounds up: 1001 cents give 1100 / 100 = 11, while
// 1000 give 1099 / 100 = 10.
std::int64_t qrAmount(double balance) { return (toCents(balance) + 99) / 100; }

void genStoreQrCode(StoreServiceContext& context, const ServiceCall& call, http::HttpResponder respond) {
  const std::string& storeId = textField(call.body, "storeID");
  const std::string& invoiceNo = textField(call.body, "invoiceNo");
  const double total = numberField(call.body, "total");
  if (total <= 0) invalidField("total");
  const Json storeAdmins = memberStore(context, storeId, call.caller);
  if (!context.daraja) throw ServiceError(503, kQrNeedsSettings);

  const std::string shortCode = text(storeAdmins, "mpesaShortCode");
  if (!flag(storeAdmins, "mpesaQRCodeActive") || !isValidShortCode(shortCode))
    throw ServiceError(409, "This store has no M-Pesa till or pay-bill number");
  // Any kind other than "paybill", even a missing one, goes out as "BG".
  const PaymentQrRequest request{text(storeAdmins, "name"), invoiceNo, qrAmount(total),
                                 text(storeAdmins, "mpesaShortCodeKind") == "paybill" ? "PB" : "BG", shortCode};
  callDaraja(
      context, {storeId, call.caller.uid},
      [request](DarajaClient& daraja) {
        return http::HttpResponse::json(200, Json{{"statusCode", 200}, {"body", {{"QRCode", daraja.generateQr(request)}}}});
      },
      std::move(respond));
}

}  // namespace vendrika::service
