/*
 * Reads fields of an item document with the loose record readers, builds the document of a new
 * item with its defaults, and rewrites the older type spelling in the stored items that still
 * carry it.
 */
#include "ui/catalogue/item.h"

#include "ui/catalogue/independent_writes.h"

namespace vendrika {

std::string itemId(const Json& item) { return text(item, "id"); }

std::string itemName(const Json& item) { return text(item, "name"); }

bool tracksStock(const Json& item) { return flag(item, "trackStock"); }

bool isIndividualItem(const Json& item) { return text(item, "type") == kIndividualItemType; }

const Json& asList(const Json& value) {
  // Shared by all calls and never destroyed between them, so the reference returned for a value
  // that is not a list stays valid; for a list the reference is to the value itself and lasts only
  // as long as it does.
  static const Json kEmpty = Json::array();
  return value.is_array() ? value : kEmpty;
}

const AlertText kItemGone = messageAlert("This item is no longer in the store.");

Json newItem(std::string_view folder, const ActingContext& context) {
  Json item = {
      {"storeID", context.storeId},
      {"name", ""},
      {"brand", ""},
      {"barcode", ""},
      {"descriptionHTML", ""},
      {"description", ""},
      {"photos", Json::array()},
      {"folder", folder},
      {"trackStock", true},
      {"type", kTrackStockType},
      {"active", true},
      {"public", true},
      {"priceVary", false},
      {"sales", Json::array()},
      {"stocks", Json::array()},
      {"stockAlertOn", false},
      {"split", false},
      {"stockIDs", Json::array()},
      {"log", Json::array()},
      {"creator", {{"by", context.adminEmail()}, {"time", context.now()}}},
  };
  if (!context.device.is_null()) item["device"] = context.device;
  return item;
}

void toBeDeleted(cloud::DocumentStore& store, const ActingContext& context, const Json& items) {
  const std::string collection = context.collection("items");
  IndependentWrites writes;
  for (const Json& item : asList(items)) {
    if (text(item, "type") != kOldTrackStockType) continue;
    // A failed update does not keep the later items from being tried; finish() throws the first
    // failure after the loop.
    writes.attempt([&] { store.update(collection, itemId(item), {cloud::FieldChange::set("type", kTrackStockType)}); });
  }
  writes.finish();
}

}  // namespace vendrika
