#pragma once
// The figures shown with every item, derived on the device and never taken from a stored
// document: `currentStock` and `stockColor` (tracked items), `openBills`, `totalSold`,
// `readableFolderName` and `itemsTransactions`.
#include "ui/catalogue/stock.h"
#include "ui/common/record.h"

namespace vendrika {

// The item's sale entries followed by its stock entries, as stored (no item: an empty list).
Json createTrans(const Json& item);

// Sets the derived fields on the item. Reserved quantities come from one pass over the open
// lines, so a whole catalogue costs one look-up per item.
void addItemDetails(Json& item, const Reservations& reserved);

}  // namespace vendrika
