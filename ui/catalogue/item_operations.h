#pragma once
// The writes of items: creating one with its starting stock, changing its own fields, deleting
// it, moving it to another folder, featuring it, linking items and options to it, and its stock
// threshold. All of them are "Manage Items" work.
//
// Each checks that the acting member holds that right as the store holds its members now
// (member_rights.h), reads the documents it depends on as they are stored now, checks its rules
// on them and commits one batch that requires them unchanged (stored_batch.h). Each returns the
// refusal to show (nothing written) or throws cloud::StoreError (nothing written); the page shows
// either and keeps its state.
#include "ui/catalogue/acting_context.h"
#include "ui/catalogue/alert_text.h"
#include "ui/cloud/document_store.h"
#include "ui/common/record.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vendrika {

// The fields the item editor changes on a stored item. Everything else (history, links, folder,
// featured flag, threshold) belongs to other writes, and to other devices meanwhile.
inline constexpr std::array<std::string_view, 12> kEditedItemFields = {
    "name",        "brand",     "barcode",     "description",     "descriptionHTML", "buyingPrice",
    "priceVary",   "markedPrice", "markedPriceFrom", "markedPriceTo", "maximumDiscount", "photos"};

struct NewItem {
  std::optional<AlertText> refusal;
  std::string itemId;  // the new document's id once written
};

// Adds the item (a record `newItem` began and the editor filled in, without `id`) and, when
// `startingQuantity` is above 0, its starting stock at the item's `buyingPrice`, in one batch:
// there is never an item without the stock it was made with. The item must pass the editor's
// checks, with the store's `negotiatePrice` as stored now.
NewItem addItem(cloud::DocumentStore& store, const ActingContext& context, const Json& item, double startingQuantity);

// Sets the item's fields named in `changes` (field → value; only kEditedItemFields) and nothing
// else, so what another device changed in the other fields stays. The stored item with the
// changes must pass the editor's checks.
std::optional<AlertText> updateItem(cloud::DocumentStore& store, const ActingContext& context, const std::string& itemId,
                                    const Json& changes);

// Deletes the item's document. Its ledger records, links to it and its place in the featured
// list stay: every rule that follows an id skips an item that is gone.
std::optional<AlertText> deleteItem(cloud::DocumentStore& store, const ActingContext& context, const std::string& itemId);

// Moves the item into the folder at `folder`: never to the root, and refused when it is there.
std::optional<AlertText> moveItem(cloud::DocumentStore& store, const ActingContext& context, const std::string& itemId,
                                  const std::string& folder);

// The most items the store features.
inline constexpr std::size_t kMaxFeaturedItems = 12;

// Features the item (its `featured` flag, and its id at the end of the store's `featuredItems`)
// or stops featuring it. Featuring a 13th makes the oldest featured item leave the list and lose
// its flag; the page asks first. In training mode only the flags change: the list belongs to the
// store itself.
std::optional<AlertText> featureItem(cloud::DocumentStore& store, const ActingContext& context, const std::string& itemId,
                                     bool featured);

// Adds the `ItemLink` to the item's `linkedItems` by array union. Refused for a quantity that is
// not above 0 (or above the quantity limit), a linked item that is gone, a link that would let
// the item reach itself through the links and options stored now, and a link that would take an
// order of the item, or of one of `itemsUsingIt`, beyond the bounds of an order's links
// (item_links.h) as the items are stored now. The store keeps no index of who uses an item:
// `itemsUsingIt` are the items whose orders reach it, as itemsReaching finds them in the live list.
std::optional<AlertText> linkItem(cloud::DocumentStore& store, const ActingContext& context, const std::string& itemId,
                                  const Json& link, const std::vector<std::string>& itemsUsingIt);

// Adds the `LinkOption` (a name and at least two links, each as linkItem checks it) to the item's
// `linkedOptions` by array union. Only orders of the item itself follow its options, so only
// they are held to the bounds of an order's links.
std::optional<AlertText> linkOption(cloud::DocumentStore& store, const ActingContext& context, const std::string& itemId,
                                    const Json& option);

// Turns the item's stock threshold on at `limit`: a number from 0 to the quantity limit, or null
// for an empty field, which keeps the limit stored.
std::optional<AlertText> updateStockAlertLimit(cloud::DocumentStore& store, const ActingContext& context,
                                               const std::string& itemId, const Json& limit);

}  // namespace vendrika
