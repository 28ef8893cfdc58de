/*
 * Saves a store's M-Pesa number and decides when it counts as the store's own. Saving only writes
 * the store-admins document; a proof, by registration or by a held payment, goes through
 * recordProof, which writes the claim, marks the store as proven and then releases the held
 * payments. The claim document is the authority on who holds a number, and the flag in the
 * store-admins document follows it. Registration waits on a worker thread, so what was read before
 * it may have changed when its answer arrives, and recordProof therefore uses conditional writes.
 */
#include "service/payment_short_code.h"

#include "service/held_payments.h"
#include "service/mpesa_confirmation.h"
#include "service/store_access.h"

#include <algorithm>
#include <cctype>

namespace vendrika::service {

namespace {

// Starts the errors raised after the number was written, so the owner knows that only the M-Pesa
// side failed.
constexpr const char* kNumberSavedBut = "The number is saved, but M-Pesa will not send its payments here: ";
constexpr const char* kBelongsToAnotherStore = "This number belongs to another store";
constexpr const char* kProvenField = "mpesaShortCodeProven";

// How a store proved a number: the two ways there are.
constexpr const char* kByRegistration = "registration";
constexpr const char* kByPayment = "payment";

// A claim counts only with both a store and one of the two known proofs. A claim with a store but
// no `proof` is treated as if nobody held the number.
bool isProof(const Json& claim) {
  const std::string proof = text(claim, "proof");
  return !text(claim, "storeID").empty() && (proof == kByRegistration || proof == kByPayment);
}

// Shared by both endpoints, so that saving and proving answer in the same shape.
Json savedAnswer(const std::string& code, const std::string& kind, bool proven) {
  return Json{{"mpesaShortCode", code}, {"mpesaShortCodeKind", kind}, {kProvenField, proven}};
}

// Claims `code` for `storeId`, which has just proven it, and gives the store the payments held
// for it. False, with nothing changed, when another store proved it first or the store saved
// another number meanwhile (a registration answers seconds after the number was saved).
bool recordProof(StoreServiceContext& context, const std::string& storeId, const std::string& code, const char* proof) {
  cloud::DocumentStore& store = context.store;
  const Json claim{{"storeID", storeId}, {"proof", proof}, {"time", context.clock()}};
  // Creating the claim settles a race between two stores: only one create can succeed for a
  // number, and the other store goes on to look at what is already there.
  if (!store.create(kPaymentShortCodes, code, claim)) {
    const cloud::Document existing = store.get(kPaymentShortCodes, code);
    if (existing.exists && isProof(existing.data())) {
      // A valid claim of this same store is kept as it is, with its first proof and time, and the
      // steps below run again.
      if (text(existing.data(), "storeID") != storeId) return false;
    } else {
      // A claim written before numbers needed proving proves nothing: it gives way, unless it
      // changed meanwhile.
      cloud::WriteBatch batch;
      // The batch requires the claim to be still what was read, so a proof written in between is
      // not overwritten. If the document vanished since the failed create, a plain create is tried
      // instead.
      if (existing.exists) batch.require(kPaymentShortCodes, code, existing.data()).set(kPaymentShortCodes, code, claim);
      else batch.create(kPaymentShortCodes, code, claim);
      // A failed commit means someone else wrote first. That is a refusal only if the number is
      // now not this store's; a parallel proof by the same store is fine.
      if (!store.commit(batch) && storeOfShortCode(store, code) != storeId) return false;
    }
  }
  // Sets the flag only while the store still has this number saved. Without the condition, a late
  // answer for an old number would mark the newly saved one as proven.
  if (!store.updateIf(kStoresAdmins, storeId, "mpesaShortCode", code, {cloud::FieldChange::set(kProvenField, true)})) {
    // Takes the claim back, so that a number the store no longer uses does not stay locked to it.
    if (storeOfShortCode(store, code) == storeId) store.remove(kPaymentShortCodes, code);
    return false;
  }
  // Comes last: the payments are handed over only once both the claim and the store's flag stand.
  releaseHeldPayments(store, code, storeId);
  return true;
}

// The M-Pesa answer for a number just registered, made on the event thread: M-Pesa's acceptance
// proves the number.
http::HttpResponse afterRegistration(StoreServiceContext& context, const std::string& storeId, const std::string& code,
                                     const std::string& kind, http::HttpResponse registered) {
  // M-Pesa's failure already carries its status and text, so it passes through and no claim is
  // made.
  if (registered.status != 200) return registered;
  try {
    if (!recordProof(context, storeId, code, kByRegistration)) {
      // Tells the two refusals apart. With no proven holder, value_or yields this store's id and
      // so "not taken", which leaves a changed number as the reason.
      const bool taken = storeOfShortCode(context.store, code).value_or(storeId) != storeId;
      return http::HttpResponse::error(409, taken ? kBelongsToAnotherStore : "The store's number changed meanwhile");
    }
  } catch (...) {
    // This runs in the responder callback, after the endpoint has returned, so a failure has to
    // become an answer here.
    return errorAnswer(std::current_exception(), "M-Pesa number");
  }
  return http::HttpResponse::json(200, savedAnswer(code, kind, true));
}

// The cast to unsigned char by the lambda's parameter matters: std::toupper is undefined for
// negative values, which a plain char may hold.
std::string upperCase(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  return upper;
}

}  // namespace

bool isValidShortCode(std::string_view code) {
  return code.size() >= 5 && code.size() <= 7 &&
         std::all_of(code.begin(), code.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// The format check comes first, so malformed text is never used as a document key. An unproven
// claim gives the same empty result as no claim.
std::optional<std::string> storeOfShortCode(cloud::DocumentStore& store, const std::string& code) {
  if (!isValidShortCode(code)) return std::nullopt;
  const cloud::Document claim = store.get(kPaymentShortCodes, code);
  if (!claim.exists || !isProof(claim.data())) return std::nullopt;
  return text(claim.data(), "storeID");
}

// Saves first and registers second. Input, ownership and any other store's claim are checked
// before the first write, so a refusal leaves the store's record as it was.
void setPaymentShortCode(StoreServiceContext& context, const ServiceCall& call, http::HttpResponder respond) {
  const std::string& storeId = textField(call.body, "storeID");
  const std::string& code = textField(call.body, "shortCode");
  const std::string& kind = textField(call.body, "kind");
  if (!isValidShortCode(code)) throw ServiceError(400, "A till or pay-bill number has 5 to 7 digits");
  if (kind != "till" && kind != "paybill") throw ServiceError(400, "The kind must be \"till\" or \"paybill\"");
  const Json storeAdmins = ownedStore(context, storeId, call.caller);

  const auto holder = storeOfShortCode(context.store, code);
  if (holder && *holder != storeId) throw ServiceError(409, kBelongsToAnotherStore);
  // Past the check above a holder can only be this store, so saving a number it has already proven
  // keeps the proof. For a new number the flag is reset to false.
  const bool proven = holder.has_value();
  const std::string previous = text(storeAdmins, "mpesaShortCode");
  context.store.update(kStoresAdmins, storeId,
                       {cloud::FieldChange::set("mpesaShortCode", code), cloud::FieldChange::set("mpesaShortCodeKind", kind),
                        cloud::FieldChange::set("mpesaQRCodeActive", true), cloud::FieldChange::set(kProvenField, proven)});
  // The store's former number is free for whoever really holds it.
  if (!previous.empty() && previous != code && storeOfShortCode(context.store, previous) == storeId)
    context.store.remove(kPaymentShortCodes, previous);

  const Json saved = savedAnswer(code, kind, proven);
  // Without the M-Pesa settings the call ends here: an unproven number stays so until
  // provePaymentShortCode.
  if (!context.daraja) return respond(http::HttpResponse::json(200, saved));
  // M-Pesa sends the number's payments only to addresses registered for it. A failed
  // registration proves nothing: the owner can save the number again to retry.
  if (context.mpesaToken.empty())
    return respond(http::HttpResponse::error(503, std::string(kNumberSavedBut) + "this server has no M-Pesa confirmation token"));
  // A copy without trailing slashes, to which the path prefixes are appended below.
  std::string site = context.publicUrl;
  while (!site.empty() && site.back() == '/') site.pop_back();
  callDaraja(
      context, {storeId, call.caller.uid},
      [saved, code, confirmation = site + kC2bConfirmationPrefix + context.mpesaToken,
       validation = site + kC2bValidationPrefix + context.mpesaToken](DarajaClient& daraja) {
        try {
          daraja.registerC2bUrls(code, confirmation, validation);
        } catch (const DarajaError& e) {
          // Caught here rather than left to callDaraja, whose general answer would not say that
          // the number was saved.
          return http::HttpResponse::error(e.status(), kNumberSavedBut + std::string(e.what()));
        }
        return http::HttpResponse::json(200, saved);
      },
      [&context, storeId, code, kind, proven, respond = std::move(respond)](http::HttpResponse registered) {
        // A number proven before needs no new claim, so M-Pesa's answer goes out unchanged.
        // Otherwise success is replaced by the outcome of recordProof. `context` is held by
        // reference and must outlive the pending call.
        respond(proven ? std::move(registered) : afterRegistration(context, storeId, code, kind, std::move(registered)));
      });
}

// Proves the number found in the store's record, not one named by the caller. Only a failed code
// uses up an attempt; refusals before the lookup and a repeated proof do not.
http::HttpResponse provePaymentShortCode(StoreServiceContext& context, cloud::RateLimit& wrongProofs,
                                         const ServiceCall& call) {
  const std::string& storeId = textField(call.body, "storeID");
  // Trimmed and put in upper case, so a code typed in small letters finds the same held payment.
  const std::string transactionId = upperCase(util::trim(textField(call.body, "transID", 40)));
  const Json storeAdmins = ownedStore(context, storeId, call.caller);
  const std::string code = text(storeAdmins, "mpesaShortCode");
  const std::string kind = text(storeAdmins, "mpesaShortCodeKind");
  if (!isValidShortCode(code)) throw ServiceError(409, "Save the till or pay-bill number first");
  const auto holder = storeOfShortCode(context.store, code);
  if (holder && *holder != storeId) throw ServiceError(409, kBelongsToAnotherStore);
  if (holder) return http::HttpResponse::json(200, savedAnswer(code, kind, true));

  const std::int64_t now = context.clock();
  // Checked before the lookup, so a store over its limit learns nothing more, not even from a
  // right code.
  if (!wrongProofs.allows(storeId, now))
    throw ServiceError(429, "Too many wrong payment codes; please try again in an hour");
  // The code becomes a document key, so it must be letters and digits only; the && keeps the store
  // from being asked for anything else. The payment must also be to this number and recent enough.
  const bool heldForTheNumber =
      !transactionId.empty() && std::all_of(transactionId.begin(), transactionId.end(), [](unsigned char c) {
        return std::isalnum(c);
      }) && isRecentPaymentTo(context.store.get(kHeldWiredPayments, transactionId), code, now, kProofPaymentMaxAgeMs);
  if (!heldForTheNumber) {
    wrongProofs.record(storeId, now);
    throw ServiceError(400, "No payment to " + code + " in the last 7 days has this code");
  }
  // The number was free when checked above, but another store may have claimed it since, so the
  // result still matters.
  if (!recordProof(context, storeId, code, kByPayment)) throw ServiceError(409, kBelongsToAnotherStore);
  return http::HttpResponse::json(200, savedAnswer(code, kind, true));
}

}  // namespace vendrika::service
