#pragma once
// Order lines (`CartLine`): a copy of the catalogue item as the sale page showed it, with the
// order fields (`orderQuantity`, `sellingPrice`, `buyingPrice`, `comment`, `orderTime`, `printCO`,
// `cOPrinted`, `functionFromCart`, `selected` on option groups) added, or an ad-hoc line for
// something that is not in the catalogue.
#include "ui/catalogue/acting_context.h"
#include "ui/common/record.h"

#include <string>

namespace vendrika {

// The working copy an order starts from: the item, not yet chosen for or printed on a captain
// order.
Json orderLine(const Json& item);

// The line as it is saved to the bill, a copy of the item trimmed so that a bill of many lines
// stays far below the document size limit: without the item's histories and working lists
// (`sales`, `stocks`, `log`, `stockIDs`), its description HTML (the plain `description` stays),
// the figures derived for display (`currentStock`, `stockColor`, `openBills`, `totalSold`,
// `readableFolderName`, `itemsTransactions`), and every picture but the thumbnail of the first.
Json confirmedLine(Json line);

// An ad-hoc line (`unique`) made by the acting admin now, at the typed price; its id is the
// creation time in milliseconds as text.
Json adHocLine(std::string name, std::string description, double sellingPrice, const ActingContext& context);

}  // namespace vendrika
