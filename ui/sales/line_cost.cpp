#include "ui/sales/line_cost.h"

#include "ui/catalogue/item.h"
#include "ui/catalogue/item_links.h"

namespace vendrika {

namespace {

// What one unit of a catalogue item used as a component costs: an untracked item's buying price,
// a tracked one's usable lot.
double unitCost(const Json& component, const Catalogue& catalogue) {
  if (!tracksStock(component)) return num(component, "buyingPrice");
  const Json* lot = usableStockEntry(component, catalogue.available(component));
  return lot ? num(*lot, "buyingPrice") : 0;
}

}  // namespace

const Json* usableStockEntry(const Json& item, double currentStock) {
  for (const Json& entry : stockEntries(item)) {
    const double quantity = num(entry, "quantity");
    if (quantity > 0 && quantity <= currentStock && num(entry, "buyingPrice") != 0) return &entry;
  }
  return nullptr;
}

double lineBuyingPrice(const Json& line, const Catalogue& catalogue) {
  // A line's own `buyingPrice` already holds what its links cost, so a line that is costed again
  // (a pending line being edited) must start from its item, not from itself.
  const Json* sold = catalogue.find(itemId(line));
  if (!sold) return num(line, "buyingPrice");
  const Json* lot = tracksStock(*sold) ? usableStockEntry(*sold, catalogue.available(*sold)) : nullptr;
  double cost = num(lot ? *lot : *sold, "buyingPrice");
  // One unit of the line takes of each component what its chains of links take, summed. A line
  // whose links reach beyond the bounds is refused before it is costed, so it adds nothing.
  for (const LinkedQuantity& component : linkedQuantities(catalogue, itemId(line), lineLinks(line), 1).items)
    cost += component.quantity * unitCost(*component.item, catalogue);
  return cost;
}

}  // namespace vendrika
