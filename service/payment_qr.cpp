#include "service/payment_qr.h"

#include "service/payment_short_code.h"
#include "service/qr_png.h"
#include "service/store_access.h"
#include "ui/common/base64.h"

namespace vendrika::service {

std::string paymentRequestText(const std::string& kind, const std::string& shortCode, const std::string& invoiceNo,
                               double amount, const std::string& storeName) {
  return Json{{"TrxCode", kind == "paybill" ? "PB" : "BG"},
              {"CPI", shortCode},
              {"RefNo", invoiceNo},
              {"Amount", number(amount)},
              {"MerchantName", storeName}}
      .dump();
}

http::HttpResponse genStoreQrCode(StoreServiceContext& context, const ServiceCall& call) {
  const std::string& storeId = textField(call.body, "storeID");
  const std::string& invoiceNo = textField(call.body, "invoiceNo");
  const double total = numberField(call.body, "total");
  if (total <= 0) invalidField("total");
  const Json storeAdmins = memberStore(context, storeId, call.caller);

  const std::string shortCode = text(storeAdmins, "mpesaShortCode");
  if (!flag(storeAdmins, "mpesaQRCodeActive") || !isValidShortCode(shortCode))
    throw ServiceError(409, "This store has no M-Pesa till or pay-bill number");
  const std::string png = qrCodePng(paymentRequestText(text(storeAdmins, "mpesaShortCodeKind"), shortCode, invoiceNo,
                                                       total, text(storeAdmins, "name")));
  return http::HttpResponse::json(200, Json{{"statusCode", 200}, {"body", {{"QRCode", util::encodeBase64(png)}}}});
}

}  // namespace vendrika::service
