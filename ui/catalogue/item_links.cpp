#include "ui/catalogue/item_links.h"

#include "ui/catalogue/item.h"

#include <algorithm>
#include <unordered_set>

namespace vendrika {

bool LinkPath::enter(std::string_view itemId) {
  if (std::find(ids_.begin(), ids_.end(), itemId) != ids_.end()) return false;
  ids_.emplace_back(itemId);
  return true;
}

std::vector<AlertText> isStockEnoughInLinkedItem(const Json& item, double quantity, const Catalogue& catalogue) {
  LinkPath path;
  return isStockEnoughInLinkedItem(item, quantity, catalogue, path);
}

std::vector<AlertText> isStockEnoughInLinkedItem(const Json& item, double quantity, const Catalogue& catalogue,
                                                 LinkPath& path) {
  std::vector<AlertText> alerts;
  if (!path.enter(itemId(item))) return alerts;
  if (tracksStock(item) && quantity > catalogue.available(item)) {
    alerts.push_back({"Failed to add order !" + itemName(item) + " is linked to this item",
                      "The Quantity required is more than the available stock",
                      "kindly ask stock manager to add it first",
                      {"okay"}});
  }
  for (const Json& link : linkedItems(item)) {
    const Json* linked = catalogue.find(text(link, "itemID"));
    if (!linked) continue;
    auto more = isStockEnoughInLinkedItem(*linked, quantity * num(link, "quantity"), catalogue, path);
    alerts.insert(alerts.end(), more.begin(), more.end());
  }
  path.leave();
  return alerts;
}

bool linkClosesCycle(std::string_view itemId, std::string_view linkedItemId, const Catalogue& catalogue) {
  std::vector<std::string> toVisit{std::string(linkedItemId)};
  std::unordered_set<std::string> visited;
  while (!toVisit.empty()) {
    std::string current = std::move(toVisit.back());
    toVisit.pop_back();
    if (current == itemId) return true;
    const Json* item = catalogue.find(current);
    if (!visited.insert(std::move(current)).second || !item) continue;
    for (const Json& link : linkedItems(*item)) toVisit.push_back(text(link, "itemID"));
    for (const Json& option : linkedOptions(*item))
      for (const Json& link : listField(option, "options")) toVisit.push_back(text(link, "itemID"));
  }
  return false;
}

AlertText linkCycleAlert() {
  return {"Failed to link item!", "The link would lead back to this item",
          "an item can not be linked to itself or to an item that uses it", {"okay"}};
}

}  // namespace vendrika
