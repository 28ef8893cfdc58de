/*
 * Turns stored documents into items and gives a catalogue a look-up that fetches them through the
 * batch on demand and remembers the results.
 */
#include "ui/catalogue/stored_catalogue.h"

#include "ui/catalogue/text_map.h"

#include <memory>

namespace vendrika {

std::optional<Json> storedItem(StoredBatch& stored, const std::string& collection, const std::string& itemId) {
  if (itemId.empty()) return std::nullopt;
  const cloud::Document document = stored.read(collection, itemId);
  if (!document.exists) return std::nullopt;
  Json item = document.data();
  item["id"] = itemId;
  return item;
}

Catalogue storedCatalogue(StoredBatch& stored, std::string collection, Reservations reserved) {
  // A walk that meets an item again finds the version it read first.
  auto read = std::make_shared<TextMap<std::optional<Json>>>();
  return Catalogue(
      [&stored, collection = std::move(collection), read](std::string_view itemId) -> const Json* {
        auto found = read->find(itemId);
        // A missing item is remembered too, as nullopt, so asking again gives null without another
        // read.
        if (found == read->end())
          found = read->emplace(std::string(itemId), storedItem(stored, collection, std::string(itemId))).first;
        // The pointer leads into the map, whose elements stay in place when later look-ups add
        // more.
        return found->second ? &*found->second : nullptr;
      },
      std::move(reserved));
}

}  // namespace vendrika
