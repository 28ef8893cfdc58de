#include "ui/catalogue/catalogue.h"

#include "ui/catalogue/item.h"

namespace vendrika {

Catalogue::Catalogue(const Json& allItems, Reservations reserved) : reserved_(std::move(reserved)) {
  byId_.reserve(asList(allItems).size());
  for (const Json& item : asList(allItems)) byId_.emplace(itemId(item), &item);
}

const Json* Catalogue::find(std::string_view itemId) const {
  auto found = byId_.find(itemId);
  return found == byId_.end() ? nullptr : found->second;
}

}  // namespace vendrika
