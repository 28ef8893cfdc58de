/*
 * Moves payments from the holding collection to the wired one, under the same TransID in both.
 * Holding adds two bookkeeping fields, one to find a payment by its number and one to judge its
 * age; `wiredPayment` strips them again, so it serves both a fresh confirmation and a held
 * document.
 */
#include "service/held_payments.h"

#include "ui/common/record_cleaning.h"

namespace vendrika::service {

namespace {
// Fields of a held payment that are not M-Pesa's.
constexpr const char* kShortCodeField = "shortCode";
constexpr const char* kHeldAtField = "heldAt";
}

Json wiredPayment(const Json& paymentFields, const std::string& storeId) {
  Json wired{{"storeID", storeId}, {"used", false}};
  for (const auto& [name, value] : paymentFields.items())
    if (name != kShortCodeField && name != kHeldAtField) wired[name] = value;
  return util::removeEmptyInObj(wired);
}

bool holdPayment(cloud::DocumentStore& store, const std::string& transactionId, const Json& paymentFields,
                 const std::string& shortCode, std::int64_t now) {
  Json held = util::removeEmptyInObj(paymentFields);
  // Set after the cleaning, so both fields are present whatever the confirmation held.
  held[kShortCodeField] = shortCode;
  held[kHeldAtField] = now;
  return store.create(kHeldWiredPayments, transactionId, held);
}

bool isRecentPaymentTo(const cloud::Document& held, const std::string& shortCode, std::int64_t now,
                       std::int64_t maxAgeMs) {
  if (!held.exists || text(held.data(), kShortCodeField) != shortCode) return false;
  const Json& heldAt = field(held.data(), kHeldAtField);
  // Both ends count: with `now` 10000 and `maxAgeMs` 3000, a `heldAt` of 7000 or 10000 passes,
  // while 6999 and 10001 fail. A missing or non-numeric time fails as well.
  return heldAt.is_number() && heldAt.get<double>() <= static_cast<double>(now) &&
         static_cast<double>(now) - heldAt.get<double>() <= static_cast<double>(maxAgeMs);
}

std::size_t releaseHeldPayments(cloud::DocumentStore& store, const std::string& shortCode, const std::string& storeId) {
  std::size_t released = 0;
  for (const cloud::Document& held : store.query(cloud::Query(kHeldWiredPayments).where(kShortCodeField, "==", shortCode))) {
    // One batch for each payment, so a TransID already wired fails its own commit and leaves the
    // other payments to go through.
    cloud::WriteBatch batch;
    batch.create(kWiredPayments, held.id, wiredPayment(held.data(), storeId)).remove(kHeldWiredPayments, held.id);
    if (store.commit(batch)) {
      ++released;
    } else {
      // The payment was recorded before (a confirmation M-Pesa repeated): never a second time.
      store.remove(kHeldWiredPayments, held.id);
    }
  }
  return released;
}

}  // namespace vendrika::service
