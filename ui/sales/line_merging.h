#pragma once
// When two order lines are one order, and how they become one line. The pending order, the
// compressing of a bill, combining and splitting all merge by this one rule, so a line never
// swallows another that differs in what the customer asked for or what it costs them.
#include "ui/common/record.h"

namespace vendrika {

// The same order: the same item `id`; in every option group, in order, the same choice (the
// chosen option's `itemID` and `quantity`) or no choice in both; the same `comment` (absent
// reads as empty text); and the same unit `sellingPrice` to the cent. Fries and rice are two
// orders of one dish, and so are the same dish at two prices.
bool sameOrder(const Json& a, const Json& b);

// Lines that may become one: the same order, and both printed on a captain order or both not,
// so that merging never hides unprinted units from the kitchen nor sends printed ones again.
bool mergeableLines(const Json& a, const Json& b);

// Adds `other`'s `orderQuantity` to `kept`, whose other fields stay. Its unit cost
// (`buyingPrice`) becomes the quantity-weighted mean of both, so the merged line costs what the
// two did.
void mergeInto(Json& kept, const Json& other);

// The bill with its mergeable lines merged (`compressBill`): the first of each stays in its
// place and takes in the quantities of the later ones.
Json compressBill(Json bill);

}  // namespace vendrika
