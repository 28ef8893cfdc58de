#include "ui/sales/line_cost.h"

#include "ui/catalogue/item.h"
#include "ui/catalogue/item_links.h"

namespace vendrika {

namespace {

double unitsCost(const Json& component, double units, const Catalogue& catalogue, LinkPath& path);

// The running cost plus the cost of the item's loaded links, each for its link quantity.
double additionalLikedCost(const Json& item, double cost, const Catalogue& catalogue, LinkPath& path) {
  for (const Json& link : linkedItems(item))
    if (const Json* linked = catalogue.find(text(link, "itemID")))
      cost += unitsCost(*linked, num(link, "quantity"), catalogue, path);
  return cost;
}

// The cost of `units` of a catalogue item used as a component.
double unitsCost(const Json& component, double units, const Catalogue& catalogue, LinkPath& path) {
  if (!path.enter(itemId(component))) return 0;
  double unit = 0;
  if (!tracksStock(component)) unit = num(component, "buyingPrice");
  else if (const Json* lot = usableStockEntry(component, catalogue.available(component))) unit = num(*lot, "buyingPrice");
  const double cost = units * additionalLikedCost(component, unit, catalogue, path);
  path.leave();
  return cost;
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
  LinkPath path(itemId(line));
  double cost = additionalLikedCost(line, num(lot ? *lot : *sold, "buyingPrice"), catalogue, path);
  for (const Json& option : linkedOptions(line)) {
    const Json& chosen = field(option, "selected");
    if (const Json* item = catalogue.find(text(chosen, "itemID")))
      cost += unitsCost(*item, num(chosen, "quantity"), catalogue, path);
  }
  return cost;
}

}  // namespace vendrika
