/*
 * Finds a free reference for a new bill by reading claim documents and adds the winning claim to
 * the caller's batch, so nothing is claimed until that batch is committed.
 */
#include "ui/sales/bill_reference.h"

#include "ui/sales/invoice_number.h"

#include <cstdint>

namespace vendrika {

namespace {
constexpr const char* kBillReferences = "billReferences";
// Enough seconds to step past every bill one member could open at one moment.
constexpr int kReferenceAttempts = 600;
}  // namespace

std::string claimReference(StoredBatch& stored, const ActingContext& context, const Json& bill) {
  const std::string claims = context.collection(kBillReferences);
  const auto adminId = static_cast<std::int64_t>(num(context.admin, "id"));
  const auto created = static_cast<std::int64_t>(num(field(bill, "created"), "time"));
  std::string reference = text(bill, "invoiceNumber");
  for (int step = 1; step <= kReferenceAttempts; ++step) {
    const std::string claimId = context.storeId + "-" + reference;
    if (!reference.empty() && !stored.read(claims, claimId).exists) {
      stored.batch.create(claims, claimId, {{cloud::kStoreIdField, context.storeId}, {"invoiceNumber", reference}});
      return reference;
    }
    // Step 1 tests the bill's own number, and each later step tests one second further on. With
    // `created` at 5000 ms, step 2 tests the number for 6000 and step 3 the one for 7000.
    reference = invoiceNumber(adminId, created + step * 1000);
  }
  throw cloud::StoreError("No free bill reference was found; try again");
}

}  // namespace vendrika
