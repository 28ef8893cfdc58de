#pragma once
// A stored bill's reference is its own within the store: each new bill claims it with a create
// of one claim document per store and reference, so of two bills racing for one reference (on
// any server, before or after a restart) exactly one gets it and the other takes the next free
// second's.
#include "ui/catalogue/acting_context.h"
#include "ui/catalogue/stored_batch.h"
#include "ui/common/record.h"

#include <string>

namespace vendrika {

// The reference the new bill is stored under: its own `invoiceNumber`, or when another bill of
// the store holds that one, the acting admin's reference of the next free second after the
// bill's creation. The batch claims it; a claim made meanwhile refuses the batch, which is then
// built again. Throws cloud::StoreError when no free reference is found.
std::string claimReference(StoredBatch& stored, const ActingContext& context, const Json& bill);

}  // namespace vendrika
