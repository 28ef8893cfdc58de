#include "service/held_payments.h"

#include "ui/common/record_cleaning.h"

namespace vendrika::service {

namespace {
constexpr const char* kShortCodeField = "shortCode";
}

Json wiredPayment(const Json& paymentFields, const std::string& storeId) {
  Json wired{{"storeID", storeId}, {"used", false}};
  for (const auto& [name, value] : paymentFields.items())
    if (name != kShortCodeField) wired[name] = value;
  return util::removeEmptyInObj(wired);
}

bool holdPayment(cloud::DocumentStore& store, const std::string& transactionId, const Json& paymentFields,
                 const std::string& shortCode) {
  Json held = util::removeEmptyInObj(paymentFields);
  held[kShortCodeField] = shortCode;
  return store.create(kHeldWiredPayments, transactionId, held);
}

std::size_t releaseHeldPayments(cloud::DocumentStore& store, const std::string& shortCode, const std::string& storeId) {
  std::size_t released = 0;
  for (const cloud::Document& held : store.query(cloud::Query(kHeldWiredPayments).where(kShortCodeField, "==", shortCode))) {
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
