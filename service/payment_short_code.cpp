#include "service/payment_short_code.h"

#include "service/held_payments.h"
#include "service/mpesa_confirmation.h"
#include "service/store_access.h"

#include <algorithm>
#include <cctype>

namespace vendrika::service {

namespace {
constexpr const char* kNumberSavedBut = "The number is saved, but M-Pesa will not send its payments here: ";
}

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

void setPaymentShortCode(StoreServiceContext& context, const ServiceCall& call, http::HttpResponder respond) {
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
  // Payments made to the number before it was claimed are the store's from now on.
  releaseHeldPayments(context.store, code, storeId);

  const Json saved{{"mpesaShortCode", code}, {"mpesaShortCodeKind", kind}};
  if (!context.daraja) return respond(http::HttpResponse::json(200, saved));
  // M-Pesa sends the number's payments only to addresses registered for it. A failed
  // registration leaves the claim in place: the owner can save the number again to retry.
  if (context.mpesaToken.empty())
    return respond(http::HttpResponse::error(503, std::string(kNumberSavedBut) + "this server has no M-Pesa confirmation token"));
  std::string site = context.publicUrl;
  while (!site.empty() && site.back() == '/') site.pop_back();
  callDaraja(
      context, {storeId, call.caller.uid},
      [saved, code, confirmation = site + kC2bConfirmationPrefix + context.mpesaToken,
       validation = site + kC2bValidationPrefix + context.mpesaToken](DarajaClient& daraja) {
        try {
          daraja.registerC2bUrls(code, confirmation, validation);
        } catch (const DarajaError& e) {
          return http::HttpResponse::error(e.status(), kNumberSavedBut + std::string(e.what()));
        }
        return http::HttpResponse::json(200, saved);
      },
      std::move(respond));
}

}  // namespace vendrika::service
