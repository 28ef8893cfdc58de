#include "service/payment_short_code.h"

#include "service/store_access.h"

#include <algorithm>
#include <cctype>

namespace vendrika::service {

bool isValidShortCode(std::string_view code) {
  return code.size() >= 5 && code.size() <= 7 &&
         std::all_of(code.begin(), code.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

std::optional<std::string> storeOfShortCode(cloud::DocumentStore& store, const std::string& code) {
  if (!isValidShortCode(code)) return std::nullopt;
  const cloud::Document claim = store.get(kPaymentShortCodes, code);
  if (!claim.exists || text(claim.data(), "storeID").empty()) return std::nullopt;
  return text(claim.data(), "storeID");
}

http::HttpResponse setPaymentShortCode(StoreServiceContext& context, const ServiceCall& call) {
  const std::string& storeId = textField(call.body, "storeID");
  const std::string& code = textField(call.body, "shortCode");
  const std::string& kind = textField(call.body, "kind");
  if (!isValidShortCode(code)) throw ServiceError(400, "A till or pay-bill number has 5 to 7 digits");
  if (kind != "till" && kind != "paybill") throw ServiceError(400, "The kind must be \"till\" or \"paybill\"");
  const Json storeAdmins = ownedStore(context, storeId, call.caller);

  // The claim is created only when the number is free, so of stores racing for it exactly one
  // gets it; a number the store already holds stays claimed as it is.
  if (!context.store.create(kPaymentShortCodes, code,
                            Json{{"storeID", storeId}, {"time", context.clock()}}) &&
      storeOfShortCode(context.store, code) != storeId)
    throw ServiceError(409, "This number belongs to another store");
  const std::string previous = text(storeAdmins, "mpesaShortCode");
  context.store.update(kStoresAdmins, storeId,
                       {cloud::FieldChange::set("mpesaShortCode", code), cloud::FieldChange::set("mpesaShortCodeKind", kind),
                        cloud::FieldChange::set("mpesaQRCodeActive", true)});
  // The store's former number is free for whoever really holds it.
  if (!previous.empty() && previous != code && storeOfShortCode(context.store, previous) == storeId)
    context.store.remove(kPaymentShortCodes, previous);
  return http::HttpResponse::json(200, Json{{"mpesaShortCode", code}, {"mpesaShortCodeKind", kind}});
}

}  // namespace vendrika::service
