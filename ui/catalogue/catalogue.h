#pragma once
// The loaded items found by id, with the quantities reserved on them: what the rules that
// follow links (availability, line cost, draws, splits) read. It points into the list it was
// built from, so it is rebuilt whenever the item list or the open lines change.
#include "ui/catalogue/stock.h"
#include "ui/catalogue/text_map.h"
#include "ui/common/record.h"

#include <string_view>

namespace vendrika {

class Catalogue {
 public:
  // `allItems` is the item list as the store context holds it; it must outlive the catalogue.
  Catalogue(const Json& allItems, Reservations reserved);
  Catalogue(Json&& allItems, Reservations reserved) = delete;

  // The loaded item with this id, or nullptr when it is not (or no longer) in the list.
  const Json* find(std::string_view itemId) const;
  const Reservations& reserved() const { return reserved_; }
  // calcStocks − temStock of the item.
  double available(const Json& item) const { return availableStock(item, reserved_); }

 private:
  TextMap<const Json*> byId_;
  Reservations reserved_;
};

}  // namespace vendrika
