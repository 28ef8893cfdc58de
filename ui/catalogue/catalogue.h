#pragma once
// The loaded items found by id, with the quantities reserved on them: what the rules that
// follow links (availability, line cost, draws, splits) read. It reads the items where they are
// held, so it is made afresh whenever the item list or the open lines change.
#include "ui/catalogue/stock.h"
#include "ui/common/record.h"

#include <functional>
#include <string_view>

namespace vendrika {

class Catalogue {
 public:
  // The loaded item with this id, or nullptr.
  using Find = std::function<const Json*(std::string_view itemId)>;

  // `allItems` is an item list; it must outlive the catalogue.
  Catalogue(const Json& allItems, Reservations reserved);
  Catalogue(Json&& allItems, Reservations reserved) = delete;
  // Items found where a live list holds them.
  Catalogue(Find find, Reservations reserved);

  // The loaded item with this id, or nullptr when it is not (or no longer) in the list.
  const Json* find(std::string_view itemId) const { return find_(itemId); }
  const Reservations& reserved() const { return reserved_; }
  // calcStocks − temStock of the item.
  double available(const Json& item) const { return availableStock(item, reserved_); }

 private:
  Find find_;
  Reservations reserved_;
};

}  // namespace vendrika
