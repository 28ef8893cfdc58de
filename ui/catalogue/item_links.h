#pragma once
// Links between items: an `ItemLink` (`itemID`, `quantity`, `name`) in `linkedItems` draws stock
// of another item whenever this one is ordered; a `LinkOption` (`name`, `options`) in
// `linkedOptions` offers a choice among such links. Links must never lead back to the item
// they start from: the link dialogs refuse such a link, and every walk along links stops at an
// item already on its path, so data stored before that rule cannot make a walk endless.
#include "ui/catalogue/alert_text.h"
#include "ui/catalogue/catalogue.h"
#include "ui/common/record.h"

#include <string>
#include <string_view>
#include <vector>

namespace vendrika {

// The chain of items a walk along links is in.
class LinkPath {
 public:
  LinkPath() = default;
  explicit LinkPath(std::string startItemId) { ids_.push_back(std::move(startItemId)); }

  // Steps onto the item; false (and no step) when it is already on the path.
  bool enter(std::string_view itemId);
  void leave() { ids_.pop_back(); }

 private:
  std::vector<std::string> ids_;
};

// Whether `quantity` of the item, and of everything linked to it in turn, can be served: one
// alert for the item when it tracks stock and the quantity exceeds what is available, then the
// alerts of its `linkedItems` (each for quantity × link quantity), depth first. Links to items
// that are not loaded are skipped; `linkedOptions` of the item are not followed.
std::vector<AlertText> isStockEnoughInLinkedItem(const Json& item, double quantity, const Catalogue& catalogue);
// The same within a walk that has already passed the items on `path`.
std::vector<AlertText> isStockEnoughInLinkedItem(const Json& item, double quantity, const Catalogue& catalogue,
                                                 LinkPath& path);

// Whether linking the item with id `linkedItemId` (as a link or as an option) to the item
// `itemId` would let the item reach itself through links or options.
bool linkClosesCycle(std::string_view itemId, std::string_view linkedItemId, const Catalogue& catalogue);

// The refusal the link dialogs show for such a link.
AlertText linkCycleAlert();

}  // namespace vendrika
