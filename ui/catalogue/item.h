#pragma once
// The catalogue item: a JSON document whose fields carry the names the pages use. These free
// functions read it with the loose rules of ui/common/record.h and build a new one.
#include "ui/catalogue/acting_context.h"
#include "ui/catalogue/alert_text.h"
#include "ui/cloud/document_store.h"
#include "ui/common/record.h"

#include <string>
#include <string_view>

namespace vendrika {

inline constexpr std::string_view kTrackStockType = "track stock";
inline constexpr std::string_view kIndividualItemType = "individual item";
// An older spelling of the tracked type that stored documents may still carry.
inline constexpr std::string_view kOldTrackStockType = "track Stock";

std::string itemId(const Json& item);
std::string itemName(const Json& item);
bool tracksStock(const Json& item);
bool isIndividualItem(const Json& item);

// The value when it is a list, otherwise an empty list, so that one bad document never stops
// the arithmetic.
const Json& asList(const Json& value);
// A list field of a record, read the same way.
inline const Json& listField(const Json& record, std::string_view name) { return asList(field(record, name)); }
inline const Json& stockEntries(const Json& item) { return listField(item, "stocks"); }
inline const Json& saleEntries(const Json& item) { return listField(item, "sales"); }
inline const Json& linkedItems(const Json& item) { return listField(item, "linkedItems"); }
inline const Json& linkedOptions(const Json& item) { return listField(item, "linkedOptions"); }

// The refusal of a write to an item that is no longer stored.
extern const AlertText kItemGone;

// A new tracked item in the folder with the given path, created by the acting admin now.
Json newItem(std::string_view folder, const ActingContext& context);

// Rewrites the older type spelling of the given items to "track stock" in the item collection
// of the current mode; items already spelled right are not written.
void toBeDeleted(cloud::DocumentStore& store, const ActingContext& context, const Json& items);

}  // namespace vendrika
