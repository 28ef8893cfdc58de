#pragma once
// The unit cost (`buyingPrice`) of an order line: what one unit of the sold item costs from its
// stock lots, plus the cost of the linked items and chosen options it draws, to any depth.
#include "ui/catalogue/catalogue.h"
#include "ui/common/record.h"

namespace vendrika {

// The item's usable stock entry: the first, in stored order, whose `quantity` is above 0 and
// not above `currentStock`, and whose `buyingPrice` is set and not 0; nullptr when none is.
const Json* usableStockEntry(const Json& item, double currentStock);

// One unit of the line: the usable lot's buying price of the line's catalogue item when it
// tracks stock and has one, otherwise that item's own `buyingPrice` (0 when unset); plus each
// loaded `linkedItems` entry and each loaded chosen option of the line, costed for its
// quantity. A component costs its usable lot when it tracks stock (nothing without one) or its
// own `buyingPrice` when it does not, plus its own links in turn (a component that several
// chains of links reach costs once for what all of them take); components that are not loaded,
// or that lead back to an item already being costed, add nothing, and so do the links of a line
// that reach beyond the bounds of an order's links (such a line is refused). A line whose item is
// not loaded (an ad-hoc line, or an item removed since) keeps its own `buyingPrice`, which
// already holds whatever its links cost.
double lineBuyingPrice(const Json& line, const Catalogue& catalogue);

}  // namespace vendrika
