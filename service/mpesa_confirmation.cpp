#include "service/mpesa_confirmation.h"

#include "service/payment_short_code.h"
#include "ui/cloud/crypto.h"
#include "ui/common/record_cleaning.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>

namespace vendrika::service {

namespace {

// The confirmation fields kept on the wired payment; anything else in the request is dropped.
constexpr const char* kPaymentFields[] = {"TransactionType", "TransID",     "TransTime",         "TransAmount",
                                          "BusinessShortCode", "BillRefNumber", "InvoiceNumber", "OrgAccountBalance",
                                          "ThirdPartyTransID", "MSISDN",      "FirstName",         "MiddleName",
                                          "LastName"};
constexpr std::size_t kMaxFieldLength = 200;
// M-Pesa's C2B result codes.
constexpr const char* kInvalidShortCode = "C2B00015";
constexpr const char* kOtherError = "C2B00016";

server::HttpResponse acknowledge(int status, const Json& code, const std::string& description) {
  return server::HttpResponse::json(status, Json{{"ResultCode", code}, {"ResultDesc", description}});
}

bool isTransactionId(const std::string& id) {
  return !id.empty() && id.size() <= 40 &&
         std::all_of(id.begin(), id.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// A field of the confirmation as text, whether M-Pesa sent it as text or as a number.
std::string paymentText(const Json& payment, const char* name) {
  const Json& value = field(payment, name);
  return value.is_string() || value.is_number() ? text(value) : std::string();
}

}  // namespace

bool isMpesaToken(const std::string& presented, const std::string& configured) {
  if (configured.empty()) return false;
  // Hashing first gives both sides one length, so the comparison time says nothing either.
  const std::string a = cloud::sha256Hex(presented), b = cloud::sha256Hex(configured);
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

server::HttpResponse confirmMpesaPayment(StoreServiceContext& context, const server::HttpRequest& request) {
  if (!isMpesaToken(request.path.substr(std::min(request.path.size(), std::string_view(kMpesaConfirmationPrefix).size())),
                    context.mpesaToken))
    return server::HttpResponse::error(404, "Not found");

  const Json payment = Json::parse(request.body, nullptr, false);
  if (payment.is_discarded() || !payment.is_object())
    return acknowledge(400, kOtherError, "Rejected: the confirmation is not a JSON object");
  const std::string transactionId = paymentText(payment, "TransID");
  if (!isTransactionId(transactionId)) return acknowledge(400, kOtherError, "Rejected: missing or invalid TransID");
  const Json& amount = field(payment, "TransAmount");
  if (!(amount.is_number() || amount.is_string()) || num(amount) <= 0)
    return acknowledge(400, kOtherError, "Rejected: missing or invalid TransAmount");
  const auto storeId = storeOfShortCode(context.store, paymentText(payment, "BusinessShortCode"));
  if (!storeId) return acknowledge(200, kInvalidShortCode, "Rejected: unknown BusinessShortCode");

  // M-Pesa repeats a confirmation it thinks was lost; the payment must not be written twice,
  // nor reset to unused after a cashier has applied it.
  if (!context.store.get(kWiredPayments, transactionId).exists) {
    Json wired{{"storeID", *storeId}, {"used", false}};
    for (const char* name : kPaymentFields) {
      const Json& value = field(payment, name);
      if (value.is_number() || (value.is_string() && value.get_ref<const std::string&>().size() <= kMaxFieldLength))
        wired[name] = value;
    }
    context.store.set(kWiredPayments, transactionId, util::removeEmptyInObj(wired));
  }
  return acknowledge(200, 0, "Accepted");
}

}  // namespace vendrika::service
