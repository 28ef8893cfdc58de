#pragma once
// The figures shown with every item, derived on the device and never taken from a stored
// document: `currentStock` and `stockColor` (tracked items), `openBills`, `totalSold`,
// `readableFolderName` and `itemsTransactions`.
#include "ui/catalogue/stock.h"
#include "ui/common/record.h"

namespace vendrika {

// How many fields addItemDetails adds, for records made with room for them.
inline constexpr std::size_t kItemDerivedFields = 6;

// The item's sale entries followed by its stock entries, as stored (no item: an empty list).
Json createTrans(const Json& item);

// Sets every derived field on the item (a record), the history `itemsTransactions` included:
// what the item view shows for its one item.
void addItemDetails(Json& item, const Reservations& reserved);

// Sets the derived fields except `itemsTransactions`: what the live item list needs on every
// delivery. Only the item view reads the history, and copying every item's whole history on
// every delivery would cost more than all the other figures together (and double the memory
// the histories take), so the list leaves it to the view. Reserved quantities come from one
// pass over the open lines, so each item costs one look-up whatever the number of open bills.
void addItemFigures(Json& item, const Reservations& reserved);

// Takes every derived field off a copy of an item, so that a record written from it never
// stores a figure that was only shown.
void removeItemDetails(Json& item);

}  // namespace vendrika
