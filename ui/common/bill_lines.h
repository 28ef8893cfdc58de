#pragma once
// Arithmetic and reshaping of a bill's order lines (`cart`).
#include "ui/common/record.h"

namespace vendrika::util {

// Sum over the bill's cart of `orderQuantity` × `sellingPrice`, unrounded.
double total(const Json& bill);

// The bill with each cart line repeated once per unit, each copy with `orderQuantity` 1, in line
// order: a quantity of 3 gives three copies, 2.5 gives three, 0 or less gives none. Receipts print
// one row per unit this way.
Json flattenBIll(Json bill);

}  // namespace vendrika::util
