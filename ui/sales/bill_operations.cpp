/*
 * Carries out what members do to a single bill: adding an order, removing a line, archiving,
 * changing its owner or details, and marking printed captain orders. For a bill already stored,
 * each write reads it again inside the `commitStored` callback, checks it and the member's rights
 * as stored now, and only then queues the change. Log entries and stock movements that belong to
 * the change go into the same batch. Where a line is added to or deleted from a combined bill,
 * both its cart and its inner bills are changed, because splitting it back relies on the inner
 * ones.
 */
#include "ui/sales/bill_operations.h"

#include "ui/catalogue/activity_log.h"
#include "ui/catalogue/item.h"
#include "ui/catalogue/item_links.h"
#include "ui/catalogue/stock_movements.h"
#include "ui/common/amount_limits.h"
#include "ui/common/record_cleaning.h"
#include "ui/sales/bill.h"
#include "ui/sales/cart_line.h"
#include "ui/sales/combined_bills.h"
#include "ui/sales/line_cost.h"
#include "ui/sales/pending_order.h"
#include "ui/catalogue/member_rights.h"
#include "ui/catalogue/stored_batch.h"
#include "ui/sales/bill_reference.h"

#include <algorithm>
#include <map>
#include <set>
#include <cctype>
#include <string_view>
#include <vector>

namespace vendrika {

namespace {

const AlertText kBillClosed{"Failed to add order!", "The bill is already closed", "open a new one instead", {"okay"}};
const AlertText kNoReason{"Failed to delete 😞", "", "You must give a reason for this action", {"Okay"}};

AlertText failed(std::string header, std::string message) { return {std::move(header), "", std::move(message), {"Okay"}}; }

bool blank(const std::string& value) {
  // An empty string counts as blank too, since `all_of` holds for an empty range. The `unsigned
  // char` parameter matters: `isspace` is undefined for the negative values a plain `char` can
  // have in UTF-8 text.
  return std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isspace(c); });
}

// State of the open bill on one device, never stored with it.
Json withoutDeviceState(Json bill) {
  for (const char* name : {"id", "mpesaQr", "clientInfo", "combine"}) bill.erase(name);
  return bill;
}

// The open combined bill of the store that holds the bill `billId` among its bills (the bill
// was combined away), or empty.
std::string combinedBillHolding(cloud::DocumentStore& store, const ActingContext& context, const std::string& billId) {
  // This query goes to the store directly, not through the batch, so the caller takes only the id
  // from it and reads the bill again.
  const auto combined = store.query(cloud::Query(context.collection("bills"))
                                        .where(cloud::kStoreIdField, "==", context.storeId)
                                        .where("isCombined", "==", true)
                                        .where("active", "==", true));
  for (const cloud::Document& bill : combined)
    for (const Json& part : listField(bill.data(), "combinedBills"))
      if (text(part, "id") == billId) return bill.id;
  return "";
}

// Lines are added by the member who serves the bill, or on a combined bill by a member who
// served one of its bills (the lines then go to that bill inside it as well).
bool addsLinesTo(const ActingContext& member, const Json& bill) {
  const std::string email = member.adminEmail();
  // Without this test an empty email could equal the empty owner of a bill that has none. Being a
  // supervisor gives no way in here: a supervisor who serves no part of the bill gets the alert
  // that points to changing its admin.
  if (email.empty()) return false;
  if (text(bill, "tableOwner") == email) return true;
  if (!flag(bill, "isCombined")) return false;
  for (const Json& part : listField(bill, "combinedBills"))
    if (text(part, "tableOwner") == email) return true;
  return false;
}

// A line's quantity and price stay within what a shop deals in, so a bill's total is whole
// cents a till can hold.
std::optional<AlertText> boundsRefusal(const Json& pending) {
  for (const Json& line : asList(pending)) {
    if (!util::withinLimit(field(line, "orderQuantity"), util::kQuantityLimit))
      return AlertText{"Failed to add order!", "Invalid Quantity", util::limitMessage(util::kQuantityLimit), {"okay"}};
    if (!util::withinLimit(field(line, "sellingPrice"), util::kAmountLimit))
      return AlertText{"Failed to add order!", "Invalid Selling Price", util::limitMessage(util::kAmountLimit), {"okay"}};
  }
  return std::nullopt;
}

// The order's lines, and the linked stock they draw, must fit what each tracked item holds as
// stored now, less what the store's open bills and the session's pending lines (this order's
// among them) hold: two devices never sell the same last units.
std::optional<AlertText> stockRefusal(StoredBatch& stored, const ActingContext& context, const Json& pending,
                                      const std::vector<StockDraw>& draws, const Catalogue& catalogue) {
  // The order's own lines enter with 0 because the reservations already include them; adding their
  // quantity would count it twice. With 10 in stock, 8 reserved (3 of them this order's) and 2
  // drawn through links, `wanted` is 10 and passes; with 9 in stock it is refused.
  std::map<std::string, double> drawn;  // by item: the linked stock the order draws
  std::map<std::string, std::string> names;
  for (const Json& line : asList(pending))
    if (!flag(line, "unique") && tracksStock(line)) {
      drawn.try_emplace(itemId(line), 0);
      names[itemId(line)] = itemName(line);
    }
  // Draws are summed per item before any check. Two draws of 3 from a stock of 5 would each fit
  // alone, but together they want 6.
  for (const StockDraw& draw : draws) drawn[draw.itemId] += draw.quantity;
  const std::string items = context.collection("items");
  for (const auto& [id, quantity] : drawn) {
    const cloud::Document item = stored.read(items, id);
    if (!item.exists || !tracksStock(item.data())) continue;
    // The small allowance below covers binary fractions: 0.1 + 0.2 gives slightly more than 0.3,
    // and would otherwise be refused against a stock of 0.3.
    const double wanted = catalogue.reserved().of(id) + quantity;
    // Quantities may be fractions (0.2 of a bottle): a rounding error is not a shortage.
    if (wanted <= calcStocks(item.data()) + 1e-9) continue;
    // An item reached only through links has no line in the order, so its name is taken from the
    // stored item.
    const std::string name = names.count(id) ? names[id] : itemName(item.data());
    return AlertText{"Failed to add order!", "The Quantity is more than the available stock",
                     name + ": kindly ask stock manager to add it first", {"okay"}};
  }
  return std::nullopt;
}

Json withId(Json bill, const std::string& id) {
  bill["id"] = id;
  return bill;
}

// The lines as the bill keeps them, and what they draw, in line order.
struct ConfirmedLines {
  Json lines = Json::array();
  std::vector<StockDraw> draws;
  std::optional<AlertText> refusal;  // links beyond the bounds (item_links.h): nothing drawn
};

// Works from the catalogue alone and writes nothing, so it can run once before the callback. When
// a refusal is set, the lines and draws may be partial or too many; the caller has to test
// `refusal` before using them.
ConfirmedLines confirmedLines(const Json& pending, const Catalogue& catalogue) {
  ConfirmedLines confirmed;
  for (const Json& line : pending) {
    const auto draws = linkedStockDraws(catalogue, line);
    if (!draws) {
      confirmed.refusal = linkBoundsOrderAlert(line);
      return confirmed;
    }
    Json saved = confirmedLine(line);
    // The unit cost was fixed when the line was accepted, from the lot usable then; costed again
    // now, the line's own reservation would count against the lots.
    if (!field(line, "buyingPrice").is_number()) saved["buyingPrice"] = number(lineBuyingPrice(line, catalogue));
    confirmed.draws.insert(confirmed.draws.end(), draws->begin(), draws->end());
    confirmed.lines.push_back(std::move(saved));
  }
  // Distinct items are counted, not draws: four draws on two items count as 2. The views point
  // into the strings of `confirmed.draws`, so that list must not change while the set is in use.
  std::set<std::string_view> drawnItems;
  for (const StockDraw& draw : confirmed.draws) drawnItems.insert(draw.itemId);
  if (drawnItems.size() > kMaxOrderDrawnItems) confirmed.refusal = drawnItemsOrderAlert();
  return confirmed;
}

void addConfirmLogsAndDraws(cloud::WriteBatch& batch, const ActingContext& context, const ConfirmedLines& confirmed) {
  for (const Json& line : confirmed.lines)
    if (flag(line, "unique")) logAddedUniqueItem(batch, context, itemName(line));
  addStockDraws(batch, context, confirmed.draws);
}

Json appended(const Json& list, const Json& more) {
  Json all = asList(list);
  for (const Json& element : more) all.push_back(element);
  return all;
}

// What the bill's lines drew, given back. A line whose links reach beyond the bounds now (they
// were changed since it was confirmed within them) is not walked, and gives nothing back.
std::vector<StockDraw> stockToGiveBack(const Json& lines, const Catalogue& catalogue) {
  std::vector<StockDraw> back;
  for (const Json& line : asList(lines)) {
    const auto draws = linkedStockDraws(catalogue, line);
    if (!draws) continue;
    const auto returned = returnedStock(*draws);
    back.insert(back.end(), returned.begin(), returned.end());
  }
  return back;
}

// A line and its device copy are the same line apart from the captain-order marks.
bool sameLineBesidesMarks(Json stored, Json shown) {
  // Both lines are taken by value, so erasing the marks changes neither the stored cart nor the
  // device's list.
  for (Json* line : {&stored, &shown}) {
    line->erase("printCO");
    line->erase("cOPrinted");
  }
  return stored == shown;
}

}  // namespace

AlertText notTheTableOwner(const ActingContext& member) {
  return {"", "", std::string("you don't have permission. ") +
                      (member.isSupervisor() ? "Go to table settings to change admin"
                                             : "Contact your supervisor to manage the table"),
          {"ok"}};
}

ConfirmResult confirmOrder(cloud::DocumentStore& store, const ActingContext& context, const Json& bill,
                           Json& unsavedItems, const Catalogue& catalogue) {
  ConfirmResult result{std::nullopt, bill};
  // An empty order is no error: the bill comes back as given and the store is not touched.
  if (asList(unsavedItems).empty()) return result;
  const ConfirmedLines confirmed = confirmedLines(unsavedItems, catalogue);
  const std::string bills = context.collection("bills");

  result.refusal = commitStored(store, "bill", [&](StoredBatch& stored) -> std::optional<AlertText> {
    const auto member = storedMember(stored, context);
    if (!member || !member->holds(right::sale)) return kNoPermission;
    // An ad-hoc line, priced as typed with no catalogue item, is a supervisor's to add.
    const Json& lines = asList(unsavedItems);
    // Any member who holds the sale right may confirm catalogue lines, but a single ad-hoc line in
    // the order refuses the whole order for a member who is not a supervisor.
    if (!member->isSupervisor() && std::any_of(lines.begin(), lines.end(), [](const Json& l) { return flag(l, "unique"); }))
      return kNoPermission;
    if (auto refusal = boundsRefusal(lines)) return refusal;
    if (confirmed.refusal) return confirmed.refusal;
    // Checked last, after the tests that need no item documents, because it reads one document for
    // each tracked or drawn item.
    if (auto refusal = stockRefusal(stored, context, unsavedItems, confirmed.draws, catalogue)) return refusal;

    const std::string billId = text(bill, "id");
    if (billId.empty()) {
      // The bill's first save: the whole bill, with the lines, as one new document under a
      // reference no other bill of the store holds.
      Json saved = withoutDeviceState(bill);
      saved["invoiceNumber"] = claimReference(stored, context, bill);
      saved["cart"] = appended(field(saved, "cart"), confirmed.lines);
      const std::string id = stored.batch.add(bills, util::removeEmptyInObj(saved));
      addConfirmLogsAndDraws(stored.batch, context, confirmed);
      result.bill = withId(std::move(saved), id);
      return std::nullopt;
    }
    std::string target = billId;
    cloud::Document current = stored.read(bills, target);
    // Only a missing document leads to the search for a combined bill. A bill that still exists
    // but is no longer active is refused below as closed.
    if (!current.exists) {
      // Combined away meanwhile: the order goes to the bill it now belongs to.
      target = combinedBillHolding(store, context, billId);
      if (target.empty()) return kBillClosed;
      // Read again through the batch, so that the active test, the owner test and the new cart all
      // rest on this document. The combined bill may have been closed or removed since the query.
      current = stored.read(bills, target);
    }
    if (!current.exists || !flag(current.data(), "active")) return kBillClosed;
    if (!addsLinesTo(*member, current.data())) return notTheTableOwner(*member);
    Json saved = current.data();
    saved["cart"] = appended(field(saved, "cart"), confirmed.lines);
    std::vector<cloud::FieldChange> changes{cloud::FieldChange::set("cart", saved["cart"])};
    if (flag(saved, "isCombined")) {
      // The inner bills receive the lines as well. Otherwise the order would show on the combined
      // bill but disappear once it is split back.
      saved["combinedBills"] = withConfirmedLines(context, field(saved, "combinedBills"), confirmed.lines);
      changes.push_back(cloud::FieldChange::set("combinedBills", saved["combinedBills"]));
    }
    stored.batch.update(bills, target, std::move(changes));
    addConfirmLogsAndDraws(stored.batch, context, confirmed);
    result.bill = withId(std::move(saved), target);
    return std::nullopt;
  });
  // The pending lines are cancelled only when no refusal came back, so a refused order stays in
  // hand and can be confirmed again.
  if (!result.refusal) cancelOrder(unsavedItems);
  return result;
}

std::optional<AlertText> deleteItemFromCart(cloud::DocumentStore& store, const ActingContext& context,
                                            const Json& bill, const Json& line, const std::string& reason,
                                            const Catalogue& catalogue) {
  // This early test uses the session's rights and spares a trip to the store. The one inside the
  // callback decides, since the rights may have been withdrawn since.
  if (!context.isSupervisor()) return kNoPermission;
  if (blank(reason)) return kNoReason;
  const std::string bills = context.collection("bills");
  const std::string billId = text(bill, "id");
  if (billId.empty()) return failed("Failed to delete 😞", "The bill is no longer open");
  return commitStored(store, "bill", [&](StoredBatch& stored) -> std::optional<AlertText> {
    if (auto refusal = requireRight(stored, context, right::supervisor)) return refusal;
    const cloud::Document current = stored.read(bills, billId);
    if (!current.exists || !flag(current.data(), "active")) return failed("Failed to delete 😞", "The bill is no longer open");
    Json saved = current.data();
    Json& cart = saved["cart"];
    // Indexing a missing `cart` creates a null value. Turning it into an empty list lets the
    // search below end in the ordinary refusal.
    if (!cart.is_array()) cart = Json::array();
    // The line must match in every field, captain-order marks included, so a line marked on
    // another device since it was shown is not found. Of two identical lines only the first is
    // removed.
    auto found = std::find(cart.begin(), cart.end(), line);
    if (found == cart.end()) return failed("Failed to delete 😞", "The item is no longer on the bill");
    cart.erase(found);
    saved["logs"] = appended(field(saved, "logs"),
                             Json::array({billLogEntry("Deleting an already confirmed order", reason, context.now(),
                                                       context.adminEmail(), 5, line)}));
    std::vector<cloud::FieldChange> changes{cloud::FieldChange::set("cart", saved["cart"]),
                                            cloud::FieldChange::set("logs", saved["logs"])};
    if (flag(saved, "isCombined")) {
      // The line leaves the inner bills too, or a later split back would bring it onto a bill
      // again.
      saved["combinedBills"] = withoutDeletedLine(field(saved, "combinedBills"), line);
      changes.push_back(cloud::FieldChange::set("combinedBills", saved["combinedBills"]));
    }
    stored.batch.update(bills, billId, std::move(changes));
    const double quantity = num(line, "orderQuantity");
    // The logged value is quantity times price: 3 units at 150 give 450. The bill passed along has
    // already lost the line, which is why the line's own facts are given separately.
    logDeletedSavedItem(stored.batch, context, quantity, itemName(line), text(saved, "invoiceNumber"),
                        quantity * num(line, "sellingPrice"), reason, withId(saved, billId));
    addStockDraws(stored.batch, context, stockToGiveBack(Json::array({line}), catalogue));
    return std::nullopt;
  });
}

std::optional<AlertText> archiveBill(cloud::DocumentStore& store, const ActingContext& context, const Json& bill,
                                     const std::string& reason, const Catalogue& catalogue) {
  if (!context.isSupervisor()) return kNoPermission;
  if (blank(reason)) return kNoReason;
  const std::string bills = context.collection("bills");
  const std::string billId = text(bill, "id");
  if (billId.empty()) return failed("Failed to archive 😞", "The bill was never saved");
  return commitStored(store, "bill", [&](StoredBatch& stored) -> std::optional<AlertText> {
    const auto member = storedMember(stored, context);
    if (!member || !member->isSupervisor()) return kNoPermission;
    const cloud::Document current = stored.read(bills, billId);
    if (!current.exists) return failed("Failed to archive 😞", "The bill was already deleted");
    const bool open = flag(current.data(), "active");
    // A supervisor may archive an open bill, but a closed one is left to the owner.
    if (!open && !member->isOwner()) return kNoPermission;
    const Json record = deletedBillRecord(context, reason, billId);
    // The trash entry is added under an id of its own, so the bill's former id is kept inside the
    // copy.
    Json trash = withId(current.data(), billId);
    // The deletion record is laid over the bill: where both have a field of the same name, the
    // record's value replaces the bill's.
    for (const auto& [name, value] : record.items()) trash[name] = value;
    stored.batch.add(context.collection("trash"), util::removeEmptyInObj(trash));
    stored.batch.remove(bills, billId);
    addLogDocument(stored.batch, context, record);
    // Only an open bill gives its linked stock back. For a closed one the draws stand, even though
    // the bill itself goes to the trash.
    if (open) addStockDraws(stored.batch, context, stockToGiveBack(field(current.data(), "cart"), catalogue));
    return std::nullopt;
  });
}

std::optional<AlertText> transferOwnership(cloud::DocumentStore& store, const ActingContext& context, const Json& bill,
                                           const Json& newOwner) {
  if (!context.isSupervisor()) return kNoPermission;
  const std::string bills = context.collection("bills");
  const std::string billId = text(bill, "id");
  const std::string email = text(field(newOwner, "details"), "email");
  const std::string name = text(field(newOwner, "details"), "displayName");
  // An empty email is refused as well, because writing it would leave the bill with no owner.
  if (billId.empty() || email.empty()) return failed("Change ownership", "The bill is no longer open");
  return commitStored(store, "bill", [&](StoredBatch& stored) -> std::optional<AlertText> {
    if (auto refusal = requireRight(stored, context, right::supervisor)) return refusal;
    const cloud::Document current = stored.read(bills, billId);
    if (!current.exists || !flag(current.data(), "active")) return failed("Change ownership", "The bill is no longer open");
    Json saved = current.data();
    // Copied before `tableOwner` is overwritten, since the audit entry and the activity log both
    // need the old owner.
    const std::string previous = text(saved, "tableOwner");
    // Choosing the present owner counts as success, but nothing is queued, so no entry reports a
    // transfer that did not happen.
    if (previous == email) return std::nullopt;
    const std::string details = "from: " + previous + " to " + email;
    saved["tableOwner"] = email;
    saved["tableOwnerName"] = name;
    saved["logs"] = appended(field(saved, "logs"), Json::array({billLogEntry("Transferred table Ownership", details,
                                                                              context.now(), context.adminEmail(), 1)}));
    stored.batch.update(bills, billId,
                        {cloud::FieldChange::set("tableOwner", email), cloud::FieldChange::set("tableOwnerName", name),
                         cloud::FieldChange::set("logs", saved["logs"])});
    logTransferredTableOwnership(stored.batch, context, previous, email, withId(std::move(saved), billId));
    return std::nullopt;
  });
}

std::optional<AlertText> updateBill(cloud::DocumentStore& store, const ActingContext& context, const std::string& billId,
                                    BillDetail detail, const std::string& value) {
  const std::string name = detail == BillDetail::clientName ? "clientName" : "tableNo";
  // An empty value is ignored, not stored, so a name or table number can be replaced here but not
  // cleared.
  if (billId.empty() || value.empty()) return std::nullopt;
  const std::string bills = context.collection("bills");
  const AlertText unchanged;  // stops the write the way a refusal does
  const auto refusal = commitStored(store, "bill", [&](StoredBatch& stored) -> std::optional<AlertText> {
    const cloud::Document current = stored.read(bills, billId);
    if (!current.exists || !flag(current.data(), "active")) return failed("Update bill", "The bill is no longer open");
    if (auto refusal = requireBillHandler(stored, context, current.data())) return refusal;
    // This comes after the handler check, so a member who may not change the bill is refused even
    // when the value would stay the same.
    if (text(current.data(), name) == value) return unchanged;
    stored.batch.update(bills, billId, {cloud::FieldChange::set(name, value)});
    return std::nullopt;
  });
  // The all-empty alert is only an internal signal and is turned back into success. With no
  // refusal at all the comparison is false, and the empty optional is returned below.
  if (refusal == unchanged) return std::nullopt;
  return refusal;
}

std::size_t markCOPrinted(cloud::DocumentStore& store, const ActingContext& context, const Json& bill,
                          const Json& tickedLines) {
  const std::string bills = context.collection("bills");
  const std::string billId = text(bill, "id");
  std::size_t marked = 0;
  if (billId.empty()) return 0;
  // Nothing to mark stops the write the way a refusal does.
  const AlertText nothingToWrite;
  commitStored(store, "bill", [&](StoredBatch& stored) -> std::optional<AlertText> {
    // Counting starts over with each run of the callback, so a repeated run cannot count the same
    // lines twice.
    marked = 0;
    const cloud::Document current = stored.read(bills, billId);
    if (!current.exists || requireBillHandler(stored, context, current.data())) return nothingToWrite;
    Json cart = listField(current.data(), "cart");
    for (const Json& ticked : asList(tickedLines)) {
      if (!flag(ticked, "printCO") || flag(ticked, "cOPrinted")) continue;
      for (Json& line : cart) {
        // Skipping lines already marked lets identical lines be handled one by one. With two equal
        // lines in the cart and both ticked, the first tick marks the first line and the second
        // tick passes over it to mark the other. The `break` keeps one tick from marking both.
        if (flag(line, "cOPrinted") || !sameLineBesidesMarks(line, ticked)) continue;
        line["printCO"] = true;
        line["cOPrinted"] = true;
        ++marked;
        break;
      }
    }
    if (marked == 0) return nothingToWrite;
    stored.batch.update(bills, billId, {cloud::FieldChange::set("cart", std::move(cart))});
    return std::nullopt;
  });
  return marked;
}

}  // namespace vendrika
