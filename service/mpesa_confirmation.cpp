#include "service/mpesa_confirmation.h"

#include "service/payment_short_code.h"
#include "ui/cloud/crypto.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>

namespace vendrika::service {

namespace {

// The confirmation fields kept on the wired payment; anything else in the request is dropped,
// the till's whole balance (`OrgAccountBalance`) above all: cashiers see wired payments.
constexpr const char* kPaymentFields[] = {"TransactionType", "TransID",       "TransTime",     "TransAmount",
                                          "BusinessShortCode", "BillRefNumber", "InvoiceNumber", "ThirdPartyTransID",
                                          "MSISDN",          "FirstName",     "MiddleName",    "LastName"};
constexpr std::size_t kMaxFieldLength = 200;
// M-Pesa's C2B result codes.
constexpr const char* kInvalidAmount = "C2B00013";
constexpr const char* kInvalidShortCode = "C2B00015";
constexpr const char* kOtherError = "C2B00016";

http::HttpResponse acknowledge(int status, const Json& code, const std::string& description) {
  return http::HttpResponse::json(status, Json{{"ResultCode", code}, {"ResultDesc", description}});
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

// The kept fields of the confirmation, in the order M-Pesa sends them.
Json paymentFields(const Json& payment) {
  Json fields = Json::object();
  for (const char* name : kPaymentFields) {
    const Json& value = field(payment, name);
    if (value.is_number() || value.is_string()) fields[name] = value;
  }
  return fields;
}

// Whether the path after `prefix` is the configured token.
bool hasToken(const http::HttpRequest& request, std::string_view prefix, const std::string& configured) {
  return isMpesaToken(request.path.substr(std::min(request.path.size(), prefix.size())), configured);
}

// The payment field over the length a confirmation field can have, if any.
const char* overlongField(const Json& payment) {
  for (const char* name : kPaymentFields) {
    const Json& value = field(payment, name);
    if (value.is_string() && value.get_ref<const std::string&>().size() > kMaxFieldLength) return name;
  }
  return nullptr;
}

}  // namespace

bool isMpesaAmount(const Json& amount) {
  // A number is judged by its shortest text, so 1e308 and 5e-324 fail as their text does.
  const std::string digits = amount.is_number() ? text(amount) : amount.is_string() ? amount.get<std::string>() : "";
  const std::size_t point = digits.find('.');
  const std::string whole = digits.substr(0, point);
  const std::string cents = point == std::string::npos ? "" : digits.substr(point + 1);
  auto allDigits = [](const std::string& part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (whole.empty() || whole.size() > 9 || !allDigits(whole)) return false;
  if (point != std::string::npos && (cents.empty() || cents.size() > 2 || !allDigits(cents))) return false;
  return whole.find_first_not_of('0') != std::string::npos || cents.find_first_not_of('0') != std::string::npos;
}

bool isMpesaToken(const std::string& presented, const std::string& configured) {
  if (configured.empty()) return false;
  // Hashing first gives both sides one length, so the comparison time says nothing either.
  const std::string a = cloud::sha256Hex(presented), b = cloud::sha256Hex(configured);
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

http::HttpResponse confirmMpesaPayment(StoreServiceContext& context, const http::HttpRequest& request) {
  if (!hasToken(request, kC2bConfirmationPrefix, context.mpesaToken)) return http::HttpResponse::error(404, "Not found");

  const Json payment = Json::parse(request.body, nullptr, false);
  if (payment.is_discarded() || !payment.is_object())
    return acknowledge(400, kOtherError, "Rejected: the confirmation is not a JSON object");
  const std::string transactionId = paymentText(payment, "TransID");
  if (!isTransactionId(transactionId)) return acknowledge(400, kOtherError, "Rejected: missing or invalid TransID");
  if (!isMpesaAmount(field(payment, "TransAmount")))
    return acknowledge(400, kInvalidAmount, "Rejected: missing or invalid TransAmount");
  if (const char* name = overlongField(payment))
    return acknowledge(400, kOtherError, std::string("Rejected: ") + name + " is longer than 200 characters");
  const std::string shortCode = paymentText(payment, "BusinessShortCode");
  if (!isValidShortCode(shortCode))
    return acknowledge(400, kInvalidShortCode, "Rejected: missing or invalid BusinessShortCode");

  // M-Pesa repeats a confirmation it thinks was lost: creating under the TransID writes it once,
  // and never resets a payment a cashier has applied to unused.
  const Json fields = paymentFields(payment);
  if (const auto storeId = storeOfShortCode(context.store, shortCode)) {
    context.store.create(kWiredPayments, transactionId, wiredPayment(fields, *storeId));
  } else if (holdPayment(context.store, transactionId, fields, shortCode, context.clock())) {
    // A store that proved the number while the payment was being held did not see it.
    if (const auto claimant = storeOfShortCode(context.store, shortCode))
      releaseHeldPayments(context.store, shortCode, *claimant);
  }
  return acknowledge(200, 0, "Accepted");
}

http::HttpResponse validateMpesaPayment(StoreServiceContext& context, const http::HttpRequest& request) {
  if (!hasToken(request, kC2bValidationPrefix, context.mpesaToken)) return http::HttpResponse::error(404, "Not found");
  return acknowledge(200, 0, "Accepted");
}

}  // namespace vendrika::service
