#pragma once
// Stock movements. Each adds one `StockRecord` to the ledger (`stocks`) and appends the matching
// `StockEntry` to the item's `stocks` list by array union of that one field, so entries written
// by other devices are never overwritten; both in one batch, so there is never a ledger record
// without its entry. Both collections follow training mode.
//
// Receiving, counting and splitting stock are operations of their own: each checks the acting
// member's right as the store holds its members now (member_rights.h), reads the items it moves
// as stored now and commits one batch that requires them unchanged (stored_batch.h). Each returns
// the refusal to show (nothing written) or throws cloud::StoreError (nothing written).
#include "ui/catalogue/acting_context.h"
#include "ui/catalogue/alert_text.h"
#include "ui/catalogue/catalogue.h"
#include "ui/cloud/document_store.h"
#include "ui/common/record.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vendrika {

// Starting stock of an item added earlier in `batch`, written only for a quantity above 0 (an
// untracked item gets 1, so that its cost is recorded). Returns the appended entry, carrying the
// ledger record's id, or null when nothing was added.
Json newItemStock(cloud::WriteBatch& batch, const ActingContext& context, std::string_view itemId, double quantity,
                  double buyingPrice);

// The receipt form ("Add Stock") for the item, opened now: quantity and buying price 0, no
// supplier. The page fills `quantity`, `buyingPrice`, `supplier.name`, `supplier.phone` and
// `sellByDate`.
Json receiptForm(const Json& item, const ActingContext& context);

// Why the filled receipt form cannot be saved, as the form says it: "Enter Quantity!", "Enter
// Buying Price!", or a figure above its limit (amount_limits.h). nullopt when it can.
std::optional<std::string> receiptRefusal(const Json& form);

// Stock received as the filled receipt form says ("Add Stock"), by the acting member; the ledger
// keeps the time the form was opened. Refused as receiptRefusal says, or when the item is gone.
std::optional<AlertText> saveStoke(cloud::DocumentStore& store, const ActingContext& context, const Json& form);

// Adjusts the item's stock to a counted value ("Count Stock"): the entry holds
// counted − (calcStocks − temStock) of the item as stored now, even when that is 0, and one log
// document records the adjustment. A count is a number from 0 to the quantity limit.
std::optional<AlertText> confirmResetStock(cloud::DocumentStore& store, const ActingContext& context,
                                           const std::string& itemId, double counted, const Reservations& reserved);

// Why one unit of the sub-item's main item cannot be split now: the main item is not loaded,
// the sub-item makes no units from it, or the main item (or what it links to) lacks stock.
// Empty when the split may go ahead.
std::vector<AlertText> splitRefusals(const Json& subItem, const Catalogue& catalogue);

// Splits one unit of the sub-item's main item into `splitInto` units of the sub-item ("Add
// Stock"), main item first; only the main item's own stock is reduced. Refused as splitRefusals
// says of the items as stored now, under the quantities `reserved` holds; each refusal to show is
// returned, and nothing is written then.
std::vector<AlertText> addStockFrom(cloud::DocumentStore& store, const ActingContext& context,
                                    const std::string& subItemId, const Reservations& reserved);

// One draw on an item's stock: a linked item used by an order line. A negative quantity gives
// stock back (the line was deleted after it drew).
struct StockDraw {
  std::string itemId;
  double quantity = 0;

  bool operator==(const StockDraw&) const = default;
};

// The draws of `quantity` of the item and, in turn, of what every loaded item it links to takes,
// to any depth (linkedQuantities): one draw per item. nullopt when the item's links reach beyond
// the bounds of an order's links (item_links.h): they are not walked then.
std::optional<std::vector<StockDraw>> itemStockDraws(const Catalogue& catalogue, double quantity,
                                                     std::string_view itemId);

// The draws of an order line saved to a bill: what the line's loaded linked items and loaded
// picked options take for the line's `orderQuantity`, each with its own links in turn, one draw
// per item. The ordered item itself is not drawn (its open line counts until the sale entry
// does). nullopt when the line's links reach beyond the bounds of an order's links.
std::optional<std::vector<StockDraw>> linkedStockDraws(const Catalogue& catalogue, const Json& line);

// The same draws with the opposite sign: what a deleted line gives back.
std::vector<StockDraw> returnedStock(std::vector<StockDraw> draws);

// Adds the draws to the batch: for each item drawn, one ledger record of the draws on it summed
// and one array-union update appending its entry (items in id order, so that batches drawing on
// the same items lock them in one order). Not checked against stock: the line was checked when
// it was accepted. A drawn item that is no longer stored fails the whole batch.
void addStockDraws(cloud::WriteBatch& batch, const ActingContext& context, const std::vector<StockDraw>& draws);

// Draws `quantity` from the item and what it links to (itemStockDraws), all in one batch: all or
// nothing. False, with nothing written, when the links reach beyond the bounds.
bool removeLinkedStock(cloud::DocumentStore& store, const ActingContext& context, const Catalogue& catalogue,
                       double quantity, std::string_view itemId);

// The draws of an order line saved to a bill (linkedStockDraws), all in one batch. False, with
// nothing written, when the line's links reach beyond the bounds.
bool drawLinkedStock(cloud::DocumentStore& store, const ActingContext& context, const Catalogue& catalogue,
                     const Json& line);

// The sale entries of a settled bill, timed at its settlement, added to the batch that settles
// it: every line of a catalogue item appends `SaleEntry` {`quantity`, `time`, `saleID`} to its
// item by array union and sets the item's `active` (false for an "individual item"). Lines of
// one item are recorded as one entry of their summed quantity, because equal entries would
// collapse into one under array union. Lines whose item `isStored` says is gone get no entry,
// so that a deleted item cannot keep a sale from closing; their names are returned.
std::vector<std::string> addSaleEntries(cloud::WriteBatch& batch, const ActingContext& context, const Json& bill,
                                        std::int64_t time, const std::function<bool(const std::string& itemId)>& isStored);

}  // namespace vendrika
