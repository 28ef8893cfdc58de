/*
 * Writes changes of stock as pairs: a ledger record in `stocks` and an entry in the item's own
 * list, tied by the record's id. Receiving, counting and splitting build their batch inside
 * commitWithRight from items read as stored, and a refusal returned there stops the write. Draws
 * for linked items take two steps instead: the quantities are first worked out from a loaded
 * catalogue, then summed per item and added to a batch. Sale entries go the same way into a batch
 * the caller commits, but have no ledger record.
 */
#include "ui/catalogue/stock_movements.h"

#include "ui/catalogue/activity_log.h"
#include "ui/catalogue/item.h"
#include "ui/catalogue/item_links.h"
#include "ui/catalogue/member_rights.h"
#include "ui/catalogue/stock.h"
#include "ui/catalogue/stored_batch.h"
#include "ui/catalogue/stored_catalogue.h"
#include "ui/common/amount_limits.h"
#include "ui/common/record_cleaning.h"

#include <map>

namespace vendrika {

namespace {

// Adds the ledger record, then appends the item entry carrying the record's id. `entry` comes
// with `stockID` as its first field, filled here.
Json addMovement(cloud::WriteBatch& batch, const ActingContext& context, const Json& record, Json entry) {
  // The batch hands out the new record's id before anything is committed, which is what lets the
  // entry refer to it within the same batch.
  entry["stockID"] = batch.add(context.collection("stocks"), util::removeEmptyInObj(record));
  entry = util::removeEmptyInObj(entry);
  batch.update(context.collection("items"), text(record, "itemID"),
               {cloud::FieldChange::arrayUnion("stocks", Json::array({entry}))});
  // The cleaned entry goes back with its id filled in, so a caller can log exactly what was
  // appended.
  return entry;
}

// The buying price of the item's first stock entry, or null when it has none.
Json firstEntryBuyingPrice(const Json& item) {
  const Json& stocks = stockEntries(item);
  // Null means no price is known, which setWhenPresent turns into a missing field; a stored price
  // of 0 is not null and is carried over.
  return stocks.empty() ? Json() : field(stocks.front(), "buyingPrice");
}

// The unit cost of the first lot with a buying price set and not 0, or 0.
double firstCostedLot(const Json& item) {
  // Entries without a price, such as draws or some count adjustments, are passed over, so this can
  // give a price where firstEntryBuyingPrice gives null.
  for (const Json& entry : stockEntries(item))
    if (num(entry, "buyingPrice") != 0) return num(entry, "buyingPrice");
  return 0;
}

void setWhenPresent(Json& record, const char* name, const Json& value) {
  if (!value.is_null()) record[name] = value;
}

// One draw per item reached, for what it takes.
std::optional<std::vector<StockDraw>> drawsOf(const LinkedQuantities& reached) {
  // Callers must tell this apart from an empty list: nullopt means the links were not walked,
  // empty means there is nothing to draw.
  if (reached.beyondBounds) return std::nullopt;
  std::vector<StockDraw> draws;
  for (const LinkedQuantity& linked : reached.items) draws.push_back({itemId(*linked.item), linked.quantity});
  return draws;
}

void commitDraws(cloud::DocumentStore& store, const ActingContext& context, const std::vector<StockDraw>& draws) {
  // With nothing to draw, no commit is made at all.
  if (draws.empty()) return;
  cloud::WriteBatch batch;
  addStockDraws(batch, context, draws);
  store.commit(batch);
}

}  // namespace

Json newItemStock(cloud::WriteBatch& batch, const ActingContext& context, std::string_view itemId, double quantity,
                  double buyingPrice) {
  // Written as a negated comparison so that a NaN quantity is turned away together with 0 and
  // negative ones.
  if (!(quantity > 0)) return nullptr;
  // Read once, so the ledger record and the entry carry the same time.
  const std::int64_t now = context.now();
  return addMovement(batch, context,
                     {{"quantity", number(quantity)},
                      {"itemID", itemId},
                      {"storeID", context.storeId},
                      {"adminEmail", context.adminEmail()},
                      {"buyingPrice", number(buyingPrice)},
                      {"supplier", {{"name", nullptr}, {"phone", nullptr}}},
                      {"time", now}},
                     {{"stockID", ""}, {"quantity", number(quantity)}, {"buyingPrice", number(buyingPrice)}, {"time", now}});
}

Json receiptForm(const Json& item, const ActingContext& context) {
  return {{"quantity", 0},
          {"itemID", itemId(item)},
          {"storeID", context.storeId},
          {"adminEmail", context.adminEmail()},
          {"buyingPrice", 0},
          {"supplier", {{"name", nullptr}, {"phone", nullptr}}},
          {"time", context.now()}};
}

std::optional<std::string> receiptRefusal(const Json& form) {
  const double quantity = num(form, "quantity");
  const double buyingPrice = num(form, "buyingPrice");
  // The first failing check decides the message: a form with quantity and price both 0 reports the
  // quantity. The negated comparisons here and for the price also catch NaN.
  if (!(quantity > 0)) return "Enter Quantity!";
  if (!util::withinLimit(quantity, util::kQuantityLimit)) return util::limitMessage(util::kQuantityLimit);
  if (!(buyingPrice > 0)) return "Enter Buying Price!";
  if (!util::withinLimit(buyingPrice, util::kAmountLimit)) return util::limitMessage(util::kAmountLimit);
  return std::nullopt;
}

std::optional<AlertText> saveStoke(cloud::DocumentStore& store, const ActingContext& context, const Json& form) {
  // These checks need only the form, so a bad figure is refused before the store is involved.
  if (auto refusal = receiptRefusal(form)) return messageAlert(*refusal);
  const Json quantity = number(num(form, "quantity"));
  const Json buyingPrice = number(num(form, "buyingPrice"));
  const Json& supplier = field(form, "supplier");
  const Json& sellByDate = field(form, "sellByDate");
  // The builder can run more than once for one save, so it takes the item from the batch it is
  // given and keeps nothing between runs.
  return commitWithRight(store, context, right::addStock, "item", [&](StoredBatch& stored) -> std::optional<AlertText> {
    const std::optional<Json> item = storedItem(stored, context.collection("items"), text(form, "itemID"));
    if (!item) return kItemGone;
    Json record = {{"quantity", quantity},
                   {"itemID", itemId(*item)},
                   {"storeID", context.storeId},
                   {"adminEmail", context.adminEmail()},
                   {"buyingPrice", buyingPrice},
                   {"supplier", {{"name", field(supplier, "name")}, {"phone", field(supplier, "phone")}}}};
    Json entry = {{"stockID", ""}, {"quantity", quantity}};
    // The date goes into both the record and the entry, or into neither.
    if (truthy(sellByDate)) {
      record["sellByDate"] = sellByDate;
      entry["sellByDate"] = sellByDate;
    }
    // The two times can differ: a form opened at 9:00 and saved at 9:05 gives a record timed 9:00
    // and an entry timed 9:05.
    record["time"] = field(form, "time");
    entry["buyingPrice"] = buyingPrice;
    entry["time"] = context.now();
    addMovement(stored.batch, context, record, std::move(entry));
    return std::nullopt;
  });
}

std::optional<AlertText> confirmResetStock(cloud::DocumentStore& store, const ActingContext& context,
                                           const std::string& itemId, double counted, const Reservations& reserved) {
  if (!util::withinLimit(counted, util::kQuantityLimit)) return messageAlert(util::limitMessage(util::kQuantityLimit));
  return commitWithRight(store, context, right::countStock, "item", [&](StoredBatch& stored) -> std::optional<AlertText> {
    const std::optional<Json> item = storedItem(stored, context.collection("items"), itemId);
    if (!item) return kItemGone;
    // The count is compared with what can still be ordered, not with stock on hand. With 12
    // received, 3 sold and 2 held by open lines, previous is 7; a count of 10 gives a difference
    // of +3, after which 10 can be ordered with the 2 still held.
    const double previous = availableStock(*item, reserved);
    const Json difference = number(counted - previous);
    const Json buyingPrice = firstEntryBuyingPrice(*item);
    const std::int64_t now = context.now();

    Json record = {{"adminEmail", context.adminEmail()}, {"quantity", difference}};
    // The adjustment repeats the price of the item's first entry; when there is none the field is
    // left out of both the record and the entry.
    setWhenPresent(record, "buyingPrice", buyingPrice);
    record["storeID"] = context.storeId;
    record["adjustStock"] = true;
    record["itemID"] = itemId;
    record["time"] = now;
    Json entry = {{"stockID", ""}};
    setWhenPresent(entry, "buyingPrice", buyingPrice);
    entry["adjustStock"] = true;
    entry["quantity"] = difference;
    entry["time"] = now;
    // Replaced by the entry as appended, because the log document needs the ledger id that is only
    // known now.
    entry = addMovement(stored.batch, context, record, std::move(entry));
    logAdjustedStock(stored.batch, context, itemName(*item), counted, previous, entry);
    return std::nullopt;
  });
}

std::vector<AlertText> splitRefusals(const Json& subItem, const Catalogue& catalogue) {
  // The main item has to be found first, since the stock check below dereferences it.
  const Json* mainItem = catalogue.find(text(subItem, "mamaItem"));
  if (!mainItem) return {{"error: Main item not Found!, It might be deleted", "", "", {"okay"}}};
  // Also keeps the division in addStockFrom away from 0 and negative divisors.
  if (!(num(subItem, "splitInto") > 0)) return {{"error: Sub item can not be divided into 0 units", "", "", {"okay"}}};
  // One unit is checked because a split takes exactly one unit of the main item, whatever
  // `splitInto` is.
  return isStockEnoughInLinkedItem(*mainItem, 1, catalogue);
}

std::vector<AlertText> addStockFrom(cloud::DocumentStore& store, const ActingContext& context,
                                    const std::string& subItemId, const Reservations& reserved) {
  std::vector<AlertText> refusals;
  const auto refusal = commitWithRight(store, context, right::addStock, "item", [&](StoredBatch& stored) -> std::optional<AlertText> {
    // Refusals live outside the builder, so those of an earlier run must not outlast a later run
    // that succeeds.
    refusals.clear();  // set afresh on every build
    // Built from stored items rather than the page's loaded ones, so the split is judged on
    // current stock less the quantities `reserved` holds.
    const Catalogue items = storedCatalogue(stored, context.collection("items"), reserved);
    const Json* subItem = items.find(subItemId);
    if (!subItem) return kItemGone;
    refusals = splitRefusals(*subItem, items);
    // Returning one refusal is enough to stop the commit; the full list reaches the caller through
    // `refusals`.
    if (!refusals.empty()) return refusals.front();
    // Cannot be null here: splitRefusals has already looked up the same id in the same catalogue
    // and refuses when it is missing.
    const Json& mainItem = *items.find(text(*subItem, "mamaItem"));
    const double splitInto = num(*subItem, "splitInto");
    const std::int64_t now = context.now();

    const Json mainBuyingPrice = firstEntryBuyingPrice(mainItem);
    Json mainRecord = {{"quantity", -1},
                       {"itemID", itemId(mainItem)},
                       {"storeID", context.storeId},
                       {"adminEmail", context.adminEmail()},
                       {"time", now}};
    setWhenPresent(mainRecord, "buyingPrice", mainBuyingPrice);
    Json mainEntry = {{"stockID", ""}, {"quantity", -1}, {"sellByDate", nullptr}, {"time", now}};
    setWhenPresent(mainEntry, "buyingPrice", mainBuyingPrice);
    addMovement(stored.batch, context, mainRecord, std::move(mainEntry));

    // The main item's unit cost is spread over the units made: a cost of 60 split into 12 gives 5
    // each. When no lot of the main item has a cost, the sub-item's entry gets 0.
    const Json unitCost = number(firstCostedLot(mainItem) / splitInto);
    addMovement(stored.batch, context,
                {{"quantity", number(splitInto)},
                 {"itemID", subItemId},
                 {"buyingPrice", unitCost},
                 {"storeID", context.storeId},
                 {"adminEmail", context.adminEmail()},
                 {"time", now}},
                {{"stockID", ""},
                 {"quantity", number(splitInto)},
                 {"buyingPrice", unitCost},
                 {"sellByDate", nullptr},
                 {"time", now}});
    return std::nullopt;
  });
  // A refusal of the right or of a gone item is the only one; the split's own may be several.
  if (refusal && refusals.empty()) refusals.push_back(*refusal);
  // An empty list tells the caller that the split was written.
  return refusals;
}

std::optional<std::vector<StockDraw>> itemStockDraws(const Catalogue& catalogue, double quantity,
                                                     std::string_view itemId) {
  const Json* item = catalogue.find(itemId);
  // An item that is not loaded has no known links, so it is drawn alone.
  if (!item) return std::vector<StockDraw>{{std::string(itemId), quantity}};
  std::vector<const Json*> links;
  for (const Json& link : linkedItems(*item)) links.push_back(&link);
  auto draws = drawsOf(linkedQuantities(catalogue, itemId, links, quantity));
  // The walk covers what the links take, so the item's own draw is added here, in front. If one
  // unit uses 3 of a linked item, a quantity of 2 draws 2 of the item and 6 of the linked one.
  if (draws) draws->insert(draws->begin(), {std::string(itemId), quantity});
  return draws;
}

std::optional<std::vector<StockDraw>> linkedStockDraws(const Catalogue& catalogue, const Json& line) {
  // Starts from the links the line itself carries, picked options included, where itemStockDraws
  // starts from the item's links.
  return drawsOf(linkedQuantities(catalogue, itemId(line), lineLinks(line), num(line, "orderQuantity")));
}

// Taken by value, so the caller's own list keeps its signs unless it is moved in.
std::vector<StockDraw> returnedStock(std::vector<StockDraw> draws) {
  for (StockDraw& draw : draws) draw.quantity = -draw.quantity;
  return draws;
}

void addStockDraws(cloud::WriteBatch& batch, const ActingContext& context, const std::vector<StockDraw>& draws) {
  const std::int64_t now = context.now();
  std::map<std::string, double> drawn;  // by item id, in id order
  // Draws of 2 and 3 on one item become a single movement of 5, and a draw and its equal return
  // add up to 0.
  for (const StockDraw& draw : draws) drawn[draw.itemId] += draw.quantity;
  for (const auto& [itemId, drawnQuantity] : drawn) {
    // Draws count what is taken while entries count what is added, so the sign flips: a draw of 5
    // is stored as -5, and a returned draw of -4 as 4.
    const Json quantity = number(-drawnQuantity);
    const std::string stockID = batch.add(context.collection("stocks"),
                                          util::removeEmptyInObj({{"quantity", quantity},
                                                                  {"itemID", itemId},
                                                                  {"storeID", context.storeId},
                                                                  {"adminEmail", context.adminEmail()},
                                                                  {"time", now}}));
    const Json entry = {{"stockID", stockID}, {"quantity", quantity}, {"sellByDate", nullptr}, {"time", now}};
    batch.update(context.collection("items"), itemId, {cloud::FieldChange::arrayUnion("stocks", Json::array({entry}))});
  }
}

bool removeLinkedStock(cloud::DocumentStore& store, const ActingContext& context, const Catalogue& catalogue,
                       double quantity, std::string_view itemId) {
  const auto draws = itemStockDraws(catalogue, quantity, itemId);
  if (draws) commitDraws(store, context, *draws);
  // False stands only for links beyond the bounds; a failed commit does not come back as false.
  return draws.has_value();
}

bool drawLinkedStock(cloud::DocumentStore& store, const ActingContext& context, const Catalogue& catalogue,
                     const Json& line) {
  const auto draws = linkedStockDraws(catalogue, line);
  if (draws) commitDraws(store, context, *draws);
  // True does not mean something was written: a line without linked items has no draws and also
  // gives true.
  return draws.has_value();
}

std::vector<std::string> addSaleEntries(cloud::WriteBatch& batch, const ActingContext& context, const Json& bill,
                                        std::int64_t time, const std::function<bool(const std::string& itemId)>& isStored) {
  struct Sold {
    std::string itemId;
    std::string name;
    double quantity = 0;
    bool individual = false;
  };
  std::vector<Sold> soldItems;  // in the order of each item's first line
  TextMap<std::size_t> positionOf;
  for (const Json& line : listField(bill, "cart")) {
    if (flag(line, "unique")) continue;  // an ad-hoc line has no catalogue item
    // The size before the push is the position the new item will take, so the map points at the
    // right element. Lines of A 2, B 1 and A 3 end as A 5 and B 1, with name and kind taken from
    // each item's first line.
    auto [found, added] = positionOf.try_emplace(itemId(line), soldItems.size());
    if (added) soldItems.push_back({itemId(line), itemName(line), 0, isIndividualItem(line)});
    soldItems[found->second].quantity += num(line, "orderQuantity");
  }
  const std::string collection = context.collection("items");
  std::vector<std::string> skipped;
  for (const Sold& sold : soldItems) {
    // Has to come before the update, because an update of an item that is gone would fail the
    // whole batch and with it the settlement.
    if (!isStored(sold.itemId)) {
      skipped.push_back(sold.name);
      continue;
    }
    // Built only from the bill and the given time, so adding the same settled bill again yields an
    // equal entry, which array union stores once.
    const Json entry = {{"quantity", number(sold.quantity)}, {"time", time}, {"saleID", text(bill, "id")}};
    batch.update(collection, sold.itemId,
                 {cloud::FieldChange::arrayUnion("sales", Json::array({entry})),
                  cloud::FieldChange::set("active", !sold.individual)});
  }
  // Names rather than ids, taken from the bill's lines, since a deleted item can no longer supply
  // its own.
  return skipped;
}

}  // namespace vendrika
