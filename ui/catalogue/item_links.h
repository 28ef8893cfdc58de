#pragma once
// Links between items: an `ItemLink` (`itemID`, `quantity`, `name`) in `linkedItems` draws stock
// of another item whenever this one is ordered; a `LinkOption` (`name`, `options`) in
// `linkedOptions` offers a choice among such links. Links must never lead back to the item
// they start from: the link dialogs refuse such a link.
//
// An order follows the links of its item (and the option chosen in each group), then the
// `linkedItems` of every item reached, in turn. Links may share items (a sauce used by two
// dishes of a platter), so a walk visits each item once and adds up what every chain of links
// takes of it, in an order where an item comes after every item that uses it: the work grows
// with the links, never with the number of chains through them. A link back to an item the walk
// is inside of (a cycle stored before the link dialogs refused them) is not followed.
#include "ui/catalogue/alert_text.h"
#include "ui/catalogue/catalogue.h"
#include "ui/common/record.h"
#include "ui/common/record_list.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vendrika {

// How far the links of an order may reach: a chain of links from the ordered item at most
// kMaxLinkDepth long, and at most kMaxOrderLinks links followed in all. Every linked item reached
// is one stock record when the order is confirmed. The link dialogs refuse a link that would take
// an item beyond them; an order whose links go beyond them is refused, not walked.
inline constexpr std::size_t kMaxLinkDepth = 32;
inline constexpr std::size_t kMaxOrderLinks = 200;
// The most linked items one confirmed order, all its lines together, draws on: each is a stock
// record and an item update in the confirm's one batch.
inline constexpr std::size_t kMaxOrderDrawnItems = 500;

// A loaded item an order reaches through links, and how much of it the order takes: the ordered
// quantity times the link quantities along every chain that reaches it, summed.
struct LinkedQuantity {
  const Json* item = nullptr;  // as the catalogue holds it
  double quantity = 0;
};

struct LinkedQuantities {
  std::vector<LinkedQuantity> items;  // each item once, in the order a depth-first walk first meets it
  bool beyondBounds = false;          // the links reach further than the bounds: `items` is empty
};

// What `times` units of the item `fromItemId` take through `links` (its `ItemLink`s, each for
// its quantity × `times`) and, in turn, through the `linkedItems` of every loaded item reached.
// Links to items that are not loaded, and links back to `fromItemId`, are not followed.
LinkedQuantities linkedQuantities(const Catalogue& catalogue, std::string_view fromItemId,
                                  const std::vector<const Json*>& links, double times);

// The links an order line draws through: the `linkedItems` of its item, then the option chosen
// (`selected`) in each of its `linkedOptions` groups that has one.
std::vector<const Json*> lineLinks(const Json& line);

// One alert for each tracked item that `linkedQuantities` reaches whose available stock is below
// what it takes, in the order the walk met them; when the links reach beyond the bounds, the one
// alert that says so (linkBoundsOrderAlert) instead.
std::vector<AlertText> linkedStockAlerts(const Catalogue& catalogue, const Json& orderedItem,
                                         const std::vector<const Json*>& links, double times);

// Whether `quantity` of the item, and of everything linked to it in turn, can be served: one
// alert for the item when it tracks stock and the quantity exceeds what is available, then the
// alerts of what its `linkedItems` take (linkedStockAlerts). Links to items that are not loaded
// are skipped; `linkedOptions` of the item are not followed.
std::vector<AlertText> isStockEnoughInLinkedItem(const Json& item, double quantity, const Catalogue& catalogue);

// The refusal of an order of the item whose links reach beyond the bounds.
AlertText linkBoundsOrderAlert(const Json& orderedItem);

// The refusal of an order whose lines draw on more than kMaxOrderDrawnItems linked items.
AlertText drawnItemsOrderAlert();

// Whether linking the item with id `linkedItemId` (as a link or as an option) to the item
// `itemId` would let the item reach itself through links or options.
bool linkClosesCycle(std::string_view itemId, std::string_view linkedItemId, const Catalogue& catalogue);

// The refusal the link dialogs show for such a link.
AlertText linkCycleAlert();

// The ids of the items of `items` whose orders reach the item `itemId` through links (through an
// option of their own, or the `linkedItems` of the items on the way): the items whose walks a new
// link of that item makes longer. The item itself is not among them.
std::vector<std::string> itemsReaching(std::string_view itemId, const RecordList& items);

// Whether every order of the item stays within the bounds, whichever options it chooses: its walk
// is taken as if it chose every option of every group at once, which no order goes beyond.
bool linksWithinBounds(const Json& item, const Catalogue& catalogue);

// The refusal the link dialogs show for a link that would take an item beyond the bounds.
AlertText linkBoundsAlert();

}  // namespace vendrika
