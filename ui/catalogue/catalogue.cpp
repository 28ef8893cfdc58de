/*
 * Builds the lookup by id behind Catalogue, from an item list or from a function the caller
 * supplies.
 */
#include "ui/catalogue/catalogue.h"

#include "ui/catalogue/item.h"
#include "ui/catalogue/text_map.h"

#include <memory>

namespace vendrika {

Catalogue::Catalogue(const Json& allItems, Reservations reserved) : reserved_(std::move(reserved)) {
  // Copies of find_ share this index, which holds pointers into allItems rather than items.
  auto byId = std::make_shared<TextMap<const Json*>>();
  byId->reserve(asList(allItems).size());
  for (const Json& item : asList(allItems)) byId->emplace(itemId(item), &item);
  find_ = [byId](std::string_view id) -> const Json* {
    auto found = byId->find(id);
    return found == byId->end() ? nullptr : found->second;
  };
}

Catalogue::Catalogue(Find find, Reservations reserved) : find_(std::move(find)), reserved_(std::move(reserved)) {}

}  // namespace vendrika
