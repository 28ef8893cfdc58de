/*
 * Works out what an order takes of other items through links and builds the alerts for too little
 * stock or links that reach too far. Stock alerts and bounds checks share LinkWalk, which first
 * walks the links to fix an order of items and then passes quantities down it. The cycle check and
 * the search for the items that reach a given one do their own walks, because they treat options
 * differently. Links travel as pointers into the caller's records and results point at the
 * catalogue's items, so neither may be changed or freed while in use.
 */
#include "ui/catalogue/item_links.h"

#include "ui/catalogue/item.h"
#include "ui/catalogue/text_map.h"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>

namespace vendrika {

namespace {

// The pointers lead into `list` itself, which must outlive them; a value that is not a list gives
// no links.
std::vector<const Json*> linksOf(const Json& list) {
  std::vector<const Json*> links;
  for (const Json& link : asList(list)) links.push_back(&link);
  return links;
}

// Depth first from the starting links, each item entered once: its links are followed before it
// is finished, so every item finishes before any item that uses it (a link back into the chain
// being walked excepted, which is not followed). The quantities then flow from the starting
// links down the items in the reverse of that order, each item passing on its whole quantity at
// once.
class LinkWalk {
 public:
  LinkWalk(const Catalogue& catalogue, std::string_view fromItemId) : catalogue_(catalogue), from_(fromItemId) {}

  // Quantities move only after the whole walk, when each item's users are known. For 2 platters
  // linked to dish A (1) and dish B (2), each taking 3 of a sauce, A starts with 2 and B with 4.
  // The finishing order is sauce, A, B, so in reverse B passes on 12, then A passes on 6, and the
  // sauce ends at 18.
  LinkedQuantities run(const std::vector<const Json*>& links, double times) {
    std::vector<std::pair<std::size_t, double>> starts;  // node, quantity it takes
    std::size_t depth = 0;
    for (const Json* link : links) {
      const std::optional<std::size_t> node = follow(*link, 1);
      if (beyondBounds_) return {{}, true};
      if (!node) continue;
      starts.emplace_back(*node, num(*link, "quantity") * times);
      depth = std::max(depth, 1 + nodes_[*node].height);
    }
    // The chain count in follow() misses an item first walked by a short chain and met again by a
    // longer one, since it is not walked twice; the heights catch it. An item of height 31 linked
    // directly gives depth 32, which passes; reached again through another linked item, it gives
    // 33, which is refused.
    if (depth > kMaxLinkDepth) return {{}, true};
    // Added rather than assigned, as two starting links may name the same item.
    for (const auto& [node, quantity] : starts) nodes_[node].quantity += quantity;
    for (auto node = finished_.rbegin(); node != finished_.rend(); ++node)
      for (const auto& [next, linkQuantity] : nodes_[*node].next)
        nodes_[next].quantity += nodes_[*node].quantity * linkQuantity;
    LinkedQuantities reached;
    for (const Node& node : nodes_) reached.items.push_back({node.item, node.quantity});
    return reached;
  }

 private:
  struct Node {
    const Json* item = nullptr;
    double quantity = 0;
    std::size_t height = 0;  // links in the longest chain below the item
    bool entered = true;     // its links are being walked
    std::vector<std::pair<std::size_t, double>> next;  // node, link quantity
  };

  // The node the link leads to, walked when it is new; nullopt when the link is not followed.
  // `chain` counts the links from the ordered item to this one.
  std::optional<std::size_t> follow(const Json& link, std::size_t chain) {
    const std::string id = text(link, "itemID");
    const Json* item = catalogue_.find(id);
    if (!item) return std::nullopt;
    // Counts every link to a loaded item, also one that leads to an item already walked or back to
    // the ordered item; this bounds the work and the recursion. Once the flag is set, all callers
    // unwind and run() drops the partial result.
    if (++links_ > kMaxOrderLinks || chain > kMaxLinkDepth) {
      beyondBounds_ = true;
      return std::nullopt;
    }
    // The ordered item has no node of its own, so a link back to it has to be recognised by its
    // id.
    if (id == from_) return std::nullopt;
    const auto [found, added] = indexOf_.try_emplace(id, nodes_.size());
    // An item still entered lies on the chain being walked, so following the link would close a
    // cycle. A finished one is shared: its node is reused and its links are not walked again.
    if (!added) return nodes_[found->second].entered ? std::nullopt : std::optional(found->second);
    // Kept as an index, not a reference: the recursive calls below add to `nodes_`, which may move
    // its elements.
    const std::size_t node = nodes_.size();
    nodes_.emplace_back().item = item;
    for (const Json& nextLink : linkedItems(*item)) {
      const std::optional<std::size_t> next = follow(nextLink, chain + 1);
      if (beyondBounds_) return std::nullopt;
      if (!next) continue;
      nodes_[node].next.emplace_back(*next, num(nextLink, "quantity"));
      nodes_[node].height = std::max(nodes_[node].height, 1 + nodes_[*next].height);
    }
    nodes_[node].entered = false;
    // Comes after the loop over the links, so that everything below the item is already in the
    // list; the reverse pass in run() depends on it.
    finished_.push_back(node);
    return node;
  }

  const Catalogue& catalogue_;
  std::string_view from_;
  std::vector<Node> nodes_;  // in the order first met
  TextMap<std::size_t> indexOf_;
  std::vector<std::size_t> finished_;
  std::size_t links_ = 0;
  bool beyondBounds_ = false;
};

std::string boundsText() {
  return "an order can follow links at most " + std::to_string(kMaxLinkDepth) + " deep and at most " +
         std::to_string(kMaxOrderLinks) + " links in all";
}

}  // namespace

LinkedQuantities linkedQuantities(const Catalogue& catalogue, std::string_view fromItemId,
                                  const std::vector<const Json*>& links, double times) {
  // A walk keeps its nodes and counts, so each call needs a fresh LinkWalk.
  return LinkWalk(catalogue, fromItemId).run(links, times);
}

// The pointers lead into `line`, which must outlive them. A group whose `selected` is not an
// object adds nothing.
std::vector<const Json*> lineLinks(const Json& line) {
  std::vector<const Json*> links = linksOf(linkedItems(line));
  for (const Json& group : linkedOptions(line))
    if (const Json& chosen = field(group, "selected"); chosen.is_object()) links.push_back(&chosen);
  return links;
}

std::vector<AlertText> linkedStockAlerts(const Catalogue& catalogue, const Json& orderedItem,
                                         const std::vector<const Json*>& links, double times) {
  // Each quantity is already the sum over all chains, so an item shared by several links is
  // compared with its stock once, for the total. Needing exactly what is available raises no
  // alert.
  const LinkedQuantities reached = linkedQuantities(catalogue, itemId(orderedItem), links, times);
  if (reached.beyondBounds) return {linkBoundsOrderAlert(orderedItem)};
  std::vector<AlertText> alerts;
  for (const LinkedQuantity& linked : reached.items)
    if (tracksStock(*linked.item) && linked.quantity > catalogue.available(*linked.item))
      alerts.push_back({"Failed to add order !" + itemName(*linked.item) + " is linked to this item",
                        "The Quantity required is more than the available stock",
                        "kindly ask stock manager to add it first",
                        {"okay"}});
  return alerts;
}

std::vector<AlertText> isStockEnoughInLinkedItem(const Json& item, double quantity, const Catalogue& catalogue) {
  std::vector<AlertText> alerts;
  if (tracksStock(item) && quantity > catalogue.available(item)) {
    alerts.push_back({"Failed to add order !" + itemName(item) + " is linked to this item",
                      "The Quantity required is more than the available stock",
                      "kindly ask stock manager to add it first",
                      {"okay"}});
  }
  // The links are checked even when the item itself tracks no stock or has already raised an
  // alert, so the caller gets all the shortages together.
  auto linked = linkedStockAlerts(catalogue, item, linksOf(linkedItems(item)), quantity);
  alerts.insert(alerts.end(), linked.begin(), linked.end());
  return alerts;
}

AlertText linkBoundsOrderAlert(const Json& orderedItem) {
  return {"Failed to add order!", "The links of " + itemName(orderedItem) + " reach too far",
          boundsText() + ": kindly ask stock manager to change them", {"okay"}};
}

AlertText drawnItemsOrderAlert() {
  return {"Failed to add order!", "The order draws on too many linked items",
          "an order can draw on at most " + std::to_string(kMaxOrderDrawnItems) +
              " linked items: confirm its lines as smaller orders",
          {"okay"}};
}

// Searches from the linked item for `itemId`. The first id taken is the linked one, so an item
// linked to itself is found at once. Options are followed at every level, unlike in an order, so a
// loop through a choice nobody has made yet counts too.
bool linkClosesCycle(std::string_view itemId, std::string_view linkedItemId, const Catalogue& catalogue) {
  std::vector<std::string> toVisit{std::string(linkedItemId)};
  std::unordered_set<std::string> visited;
  while (!toVisit.empty()) {
    std::string current = std::move(toVisit.back());
    toVisit.pop_back();
    if (current == itemId) return true;
    const Json* item = catalogue.find(current);
    // The look-up above must come before this line, which moves the id into the set. An id seen
    // before is skipped, so the search ends even when the stored links contain a cycle.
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

// Turns the links round into maps from an item to its users, then widens the list from
// `reachedId`. If B links to A and C offers B as an option, A is reached by B and C. An item that
// links to C is not listed, because its order would not follow C's options.
std::vector<std::string> itemsReaching(std::string_view reachedId, const RecordList& items) {
  TextMap<std::vector<std::string>> usedBy;    // item id → the items whose `linkedItems` name it
  TextMap<std::vector<std::string>> offeredBy;  // item id → the items that offer it as an option
  for (const Json& item : items) {
    const std::string id = itemId(item);
    for (const Json& link : linkedItems(item)) usedBy[text(link, "itemID")].push_back(id);
    for (const Json& group : linkedOptions(item))
      for (const Json& link : listField(group, "options")) offeredBy[text(link, "itemID")].push_back(id);
  }
  std::vector<std::string> reaching{std::string(reachedId)};
  std::unordered_set<std::string> seen{std::string(reachedId)};
  // `id` refers to an element of `reaching`, which the loop below may reallocate, so it is used
  // only for the look-up before anything is added.
  auto addUsers = [&](const TextMap<std::vector<std::string>>& users, const std::string& id) {
    const auto found = users.find(id);
    if (found == users.end()) return;
    for (const std::string& user : found->second)
      if (seen.insert(user).second) reaching.push_back(user);
  };
  for (std::size_t i = 0; i < reaching.size(); ++i) addUsers(usedBy, reaching[i]);
  // An order follows options of the ordered item only, so an option is only ever a first step.
  const std::size_t throughLinks = reaching.size();
  for (std::size_t i = 0; i < throughLinks; ++i) addUsers(offeredBy, reaching[i]);
  // The starting item was only the seed of the search; `seen` has kept it from being added again.
  reaching.erase(reaching.begin());
  return reaching;
}

bool linksWithinBounds(const Json& item, const Catalogue& catalogue) {
  std::vector<const Json*> links = linksOf(linkedItems(item));
  for (const Json& group : linkedOptions(item))
    for (const Json& option : listField(group, "options")) links.push_back(&option);
  // One unit is enough, as the bounds depend on the links and not on the quantities.
  return !linkedQuantities(catalogue, itemId(item), links, 1).beyondBounds;
}

AlertText linkBoundsAlert() {
  return {"Failed to link item!", "The links would reach too far", boundsText(), {"okay"}};
}

}  // namespace vendrika
