/*
 * Changes catalogue items in the store: adding, editing, deleting, moving, featuring, linking and
 * setting the stock alert. Each operation hands managedItemWrite a function that reads the
 * documents it depends on through the StoredBatch, then either returns a refusal to show or queues
 * its writes on the batch and returns nothing. Checks that need no stored data run before that.
 * The link operations build a catalogue over the stored items and try the new link on a copy
 * before queuing it.
 */
#include "ui/catalogue/item_operations.h"

#include "ui/catalogue/item.h"
#include "ui/catalogue/item_checks.h"
#include "ui/catalogue/item_links.h"
#include "ui/catalogue/member_rights.h"
#include "ui/catalogue/stock_movements.h"
#include "ui/catalogue/stored_batch.h"
#include "ui/catalogue/stored_catalogue.h"
#include "ui/common/amount_limits.h"
#include "ui/common/record_cleaning.h"

#include <algorithm>
#include <vector>

namespace vendrika {

namespace {

constexpr const char* kStoresAdmins = "storesAdmins";

// The item write under the "Manage Items" right, as stored now.
std::optional<AlertText> managedItemWrite(cloud::DocumentStore& store, const ActingContext& context,
                                          const StoredBatchBuilder& build) {
  return commitWithRight(store, context, right::manageItems, "item", build);
}

std::optional<Json> readItem(StoredBatch& stored, const ActingContext& context, const std::string& itemId) {
  return storedItem(stored, context.collection("items"), itemId);
}

// The editor's checks of the item, as a refusal to show.
std::optional<AlertText> editorRefusal(StoredBatch& stored, const ActingContext& context, const Json& item,
                                       bool isNew, Json startingStock) {
  ItemSaveCheck check;
  check.isNew = isNew;
  // Taken from the store's document and not from the caller, so the maximum discount is demanded
  // according to the stored switch.
  check.negotiatePrice = flag(stored.read(kStoresAdmins, context.storeId).data(), "negotiatePrice");
  check.startingStock = std::move(startingStock);
  // Only the toast text is passed on; the form field named in the refusal is dropped.
  if (auto refusal = saveItemRefusal(item, check)) return messageAlert(refusal->toast);
  return std::nullopt;
}

// The link as the item keeps it, read from the stored items: refused when its quantity is none
// or too large, its item is gone, or it would let `itemId` reach itself.
std::optional<AlertText> checkedLink(const Catalogue& items, const std::string& itemId, const Json& link, Json& checked) {
  const Json& quantity = field(link, "quantity");
  // The type is tested first because get<double>() throws on a value that is not a number. The
  // negated comparison refuses NaN as well as 0 and below.
  if (!quantity.is_number() || !(quantity.get<double>() > 0)) return messageAlert("Enter a quantity above 0");
  if (!util::withinLimit(quantity, util::kQuantityLimit))
    return messageAlert(util::limitMessage(util::kQuantityLimit));
  const std::string linkedId = text(link, "itemID");
  const Json* linked = items.find(linkedId);
  if (!linked) return messageAlert("The item to link is no longer in the store.");
  if (linkClosesCycle(itemId, linkedId, items)) return linkCycleAlert();
  // Built afresh from three values, so other fields of the caller's link are not kept, and the
  // name is the linked item's stored one. `checked` is filled only when every check has passed.
  checked = util::removeEmptyInObj(Json{{"itemID", linkedId}, {"quantity", quantity}, {"name", itemName(*linked)}});
  return std::nullopt;
}

// The item as stored with `list` (its `linkedItems` or `linkedOptions`) extended by `added` the
// way an array union extends it.
Json withAppended(const Json& item, const char* list, const Json& added) {
  Json extended = item;
  Json entries = listField(item, list);
  // Only a wholly equal entry counts as present. The same item with another quantity is appended
  // as a second link, and an order then takes both quantities.
  if (std::find(entries.begin(), entries.end(), added) == entries.end()) entries.push_back(added);
  extended[list] = std::move(entries);
  return extended;
}

// Whether the orders of `extended` (the item with its new link) and of `itemsUsingIt` stay within
// the bounds of an order's links, with the other items as stored now.
bool boundsKept(const Catalogue& items, const Json& extended, const std::vector<std::string>& itemsUsingIt) {
  const std::string extendedId = itemId(extended);
  // Looks like the stored catalogue except that the changed item replaces its stored form, so
  // walks starting from other items meet the new link too. The item is recognised by the `id` in
  // its record, which `extended` must therefore carry. The look-up holds references to `extended`
  // and `items`, so it must not outlive this call.
  const Catalogue withLink([&](std::string_view id) -> const Json* { return id == extendedId ? &extended : items.find(id); },
                           items.reserved());
  if (!linksWithinBounds(extended, withLink)) return false;
  return std::all_of(itemsUsingIt.begin(), itemsUsingIt.end(), [&](const std::string& id) {
    const Json* user = withLink.find(id);
    // An id in the caller's list that is no longer stored has no orders to keep within the bounds.
    return !user || linksWithinBounds(*user, withLink);
  });
}

}  // namespace

// Checks the item as given, lays it over the defaults of newItem, and queues the document together
// with its starting stock in one batch.
NewItem addItem(cloud::DocumentStore& store, const ActingContext& context, const Json& item, double startingQuantity) {
  NewItem result;
  result.refusal = managedItemWrite(store, context, [&](StoredBatch& stored) -> std::optional<AlertText> {
    if (auto refusal = editorRefusal(stored, context, item, true, number(startingQuantity))) return refusal;
    const std::string folder = text(item, "folder");
    if (folder.empty()) return messageAlert("Enter Item Folder!");  // items live in folders
    // A new item starts with no history, made by the acting member now.
    Json record = newItem(folder, context);
    // The given fields replace the defaults, so what the caller must not decide is reset after
    // this loop: the id is dropped, the histories are emptied and the creator is the acting
    // member. Moved above the loop, those resets would be overwritten when a copy of an existing
    // item is passed in.
    for (auto it = item.begin(); it != item.end(); ++it) record[it.key()] = it.value();
    record.erase("id");
    for (const char* history : {"sales", "stocks", "log", "stockIDs"}) record[history] = Json::array();
    record["creator"] = {{"by", context.adminEmail()}, {"time", context.now()}};
    // The batch gives the new id at once, before anything is committed, so the starting stock can
    // refer to it.
    result.itemId = stored.batch.add(context.collection("items"), util::removeEmptyInObj(record));
    newItemStock(stored.batch, context, result.itemId, startingQuantity, num(item, "buyingPrice"));
    return std::nullopt;
  });
  // The id was set while the batch was being built, so a refusal after that point would otherwise
  // return the id of an item that was not stored.
  if (result.refusal) result.itemId.clear();
  return result;
}

std::optional<AlertText> updateItem(cloud::DocumentStore& store, const ActingContext& context, const std::string& itemId,
                                    const Json& changes) {
  return managedItemWrite(store, context, [&](StoredBatch& stored) -> std::optional<AlertText> {
    // The changes are laid over the stored item so that the checks see the whole of it. With a
    // stored marked price of 100 and a maximum discount of 20, a change of the marked price alone
    // to 15 is refused, because 15 is below 20.
    std::optional<Json> edited = readItem(stored, context, itemId);
    if (!edited) return kItemGone;
    std::vector<cloud::FieldChange> writes;
    for (auto it = changes.begin(); it != changes.end(); ++it) {
      // Only the fields the editor owns may change. One other key refuses the whole change, and
      // nothing is queued yet, since the writes are only collected in this loop.
      if (std::find(kEditedItemFields.begin(), kEditedItemFields.end(), it.key()) == kEditedItemFields.end())
        return messageAlert("The item editor does not change " + it.key());
      (*edited)[it.key()] = it.value();
      writes.push_back(cloud::FieldChange::set(it.key(), it.value()));
    }
    // Checked as an existing item: an empty buying price passes and no starting stock is looked
    // at.
    if (auto refusal = editorRefusal(stored, context, *edited, false, nullptr)) return refusal;
    // Writes the changed fields alone, not the merged copy, so the item's other fields are not
    // written back.
    if (!writes.empty()) stored.batch.update(context.collection("items"), itemId, std::move(writes));
    return std::nullopt;
  });
}

std::optional<AlertText> deleteItem(cloud::DocumentStore& store, const ActingContext& context, const std::string& itemId) {
  return managedItemWrite(store, context, [&](StoredBatch& stored) -> std::optional<AlertText> {
    // Links in other items and the store's featured list may still name the deleted item. They are
    // not changed here: link walks skip items they do not find, and featureItem allows for such
    // ids.
    if (!readItem(stored, context, itemId)) return kItemGone;
    stored.batch.remove(context.collection("items"), itemId);
    return std::nullopt;
  });
}

std::optional<AlertText> moveItem(cloud::DocumentStore& store, const ActingContext& context, const std::string& itemId,
                                  const std::string& folder) {
  if (folder.empty()) return messageAlert("Select folder first");
  return managedItemWrite(store, context, [&](StoredBatch& stored) -> std::optional<AlertText> {
    const std::optional<Json> item = readItem(stored, context, itemId);
    if (!item) return kItemGone;
    // Compared with the stored folder, which may differ from the one the caller last saw.
    if (text(*item, "folder") == folder) return messageAlert("You have selected the same folder");
    stored.batch.update(context.collection("items"), itemId, {cloud::FieldChange::set("folder", folder)});
    return std::nullopt;
  });
}

std::optional<AlertText> featureItem(cloud::DocumentStore& store, const ActingContext& context, const std::string& itemId,
                                     bool featured) {
  return managedItemWrite(store, context, [&](StoredBatch& stored) -> std::optional<AlertText> {
    if (!readItem(stored, context, itemId)) return kItemGone;
    const std::string items = context.collection("items");
    const cloud::Document storeDocument = stored.read("stores", context.storeId);
    // The list is rebuilt without this item whether it is being featured or not. Featuring it
    // again thus moves it to the newest place instead of listing it twice.
    Json list = Json::array();
    for (const Json& id : listField(storeDocument.data(), "featuredItems"))
      if (id != Json(itemId)) list.push_back(id);
    if (featured) {
      // A loop, as the stored list may hold more than the limit; it stops when one place is free.
      // If the limit were 3, a list of a, b, c would lose a before d is added at the end.
      while (list.size() >= kMaxFeaturedItems) {
        // The oldest makes room; an id may name an item deleted since, with no flag left to clear.
        const std::string oldest = text(list[0]);
        list.erase(list.begin());
        if (readItem(stored, context, oldest))
          stored.batch.update(items, oldest, {cloud::FieldChange::set("featured", false)});
      }
      list.push_back(itemId);
    }
    stored.batch.update(items, itemId, {cloud::FieldChange::set("featured", featured)});
    // The item flags go to the collection of the current mode, while in training mode the list in
    // the store document is left as it is.
    if (!context.isTrainingMode)
      stored.batch.update("stores", context.storeId, {cloud::FieldChange::set("featuredItems", std::move(list))});
    return std::nullopt;
  });
}

std::optional<AlertText> linkItem(cloud::DocumentStore& store, const ActingContext& context, const std::string& itemId,
                                  const Json& link, const std::vector<std::string>& itemsUsingIt) {
  return managedItemWrite(store, context, [&](StoredBatch& stored) -> std::optional<AlertText> {
    // `item` below points into this catalogue, which therefore has to stay alive until the write
    // is queued.
    const Catalogue items = storedCatalogue(stored, context.collection("items"));
    const Json* item = items.find(itemId);
    if (!item) return kItemGone;
    Json checked;
    if (auto refusal = checkedLink(items, itemId, link, checked)) return refusal;
    // A longer chain below this item also lengthens the orders of the items that reach it, so
    // those named by the caller are walked again with the new link in place.
    if (!boundsKept(items, withAppended(*item, "linkedItems", checked), itemsUsingIt)) return linkBoundsAlert();
    // The array union adds just this link and does not send the whole list. `checked` may be moved
    // from here, as the bounds check worked on a copy.
    stored.batch.update(context.collection("items"), itemId,
                        {cloud::FieldChange::arrayUnion("linkedItems", Json::array({std::move(checked)}))});
    return std::nullopt;
  });
}

std::optional<AlertText> linkOption(cloud::DocumentStore& store, const ActingContext& context, const std::string& itemId,
                                    const Json& option) {
  if (text(option, "name").empty()) return messageAlert("Enter Item Name!");
  // A group with a single option would leave nothing to choose.
  if (listField(option, "options").size() < 2) return messageAlert("Option must be more than One! add more items to options");
  return managedItemWrite(store, context, [&](StoredBatch& stored) -> std::optional<AlertText> {
    const Catalogue items = storedCatalogue(stored, context.collection("items"));
    const Json* item = items.find(itemId);
    if (!item) return kItemGone;
    Json links = Json::array();
    // One refused link refuses the whole group, so a group is never stored with some of its
    // options missing.
    for (const Json& link : listField(option, "options")) {
      Json checked;
      if (auto refusal = checkedLink(items, itemId, link, checked)) return refusal;
      links.push_back(std::move(checked));
    }
    const Json saved{{"name", text(option, "name")}, {"options", std::move(links)}};
    // No using items are passed, because an order follows the options of the ordered item only: a
    // new group can lengthen this item's own orders but not those of items linked to it.
    if (!boundsKept(items, withAppended(*item, "linkedOptions", saved), {})) return linkBoundsAlert();
    stored.batch.update(context.collection("items"), itemId,
                        {cloud::FieldChange::arrayUnion("linkedOptions", Json::array({saved}))});
    return std::nullopt;
  });
}

std::optional<AlertText> updateStockAlertLimit(cloud::DocumentStore& store, const ActingContext& context,
                                               const std::string& itemId, const Json& limit) {
  // Null stands for an empty field and skips the limit check; the alert is then switched on
  // without a new limit.
  if (!limit.is_null() && !util::withinLimit(limit, util::kQuantityLimit))
    return messageAlert(util::limitMessage(util::kQuantityLimit));
  return managedItemWrite(store, context, [&](StoredBatch& stored) -> std::optional<AlertText> {
    if (!readItem(stored, context, itemId)) return kItemGone;
    // An empty field keeps the limit stored: it turns the threshold on without clearing it.
    std::vector<cloud::FieldChange> changes{cloud::FieldChange::set("stockAlertOn", true)};
    if (!limit.is_null()) changes.push_back(cloud::FieldChange::set("stockAlertLimit", limit));
    stored.batch.update(context.collection("items"), itemId, std::move(changes));
    return std::nullopt;
  });
}

}  // namespace vendrika
