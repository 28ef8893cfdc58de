#include "ui/sales/bill_operations.h"

#include "ui/catalogue/activity_log.h"
#include "ui/catalogue/item.h"
#include "ui/catalogue/stock_movements.h"
#include "ui/common/record_cleaning.h"
#include "ui/sales/bill.h"
#include "ui/sales/cart_line.h"
#include "ui/sales/combined_bills.h"
#include "ui/sales/line_cost.h"
#include "ui/sales/pending_order.h"
#include "ui/catalogue/stored_batch.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace vendrika {

namespace {

const AlertText kBillClosed{"Failed to add order!", "The bill is already closed", "open a new one instead", {"okay"}};
const AlertText kNoPermission{"😞", "", "You Don't have permission to perform this action", {"Okay"}};
const AlertText kNoReason{"Failed to delete 😞", "", "You must give a reason for this action", {"Okay"}};

AlertText failed(std::string header, std::string message) { return {std::move(header), "", std::move(message), {"Okay"}}; }

bool blank(const std::string& value) {
  return std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isspace(c); });
}

// State of the open bill on one device, never stored with it.
Json withoutDeviceState(Json bill) {
  for (const char* name : {"id", "mpesaQr", "clientInfo", "combine"}) bill.erase(name);
  return bill;
}

std::string openBillId(const RecordList& openBills, const std::string& invoiceNumber) {
  for (const Json& open : openBills)
    if (text(open, "invoiceNumber") == invoiceNumber) return text(open, "id");
  return "";
}

Json withId(Json bill, const std::string& id) {
  bill["id"] = id;
  return bill;
}

// The lines as the bill keeps them, and what they draw, in line order.
struct ConfirmedLines {
  Json lines = Json::array();
  std::vector<StockDraw> draws;
};

ConfirmedLines confirmedLines(const Json& pending, const Catalogue& catalogue) {
  ConfirmedLines confirmed;
  for (const Json& line : pending) {
    Json saved = confirmedLine(line);
    saved["buyingPrice"] = number(lineBuyingPrice(line, catalogue));
    const auto draws = linkedStockDraws(catalogue, line);
    confirmed.draws.insert(confirmed.draws.end(), draws.begin(), draws.end());
    confirmed.lines.push_back(std::move(saved));
  }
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

// What the bill's lines drew, given back.
std::vector<StockDraw> stockToGiveBack(const Json& lines, const Catalogue& catalogue) {
  std::vector<StockDraw> back;
  for (const Json& line : asList(lines)) {
    const auto draws = returnedStock(linkedStockDraws(catalogue, line));
    back.insert(back.end(), draws.begin(), draws.end());
  }
  return back;
}

// A line and its device copy are the same line apart from the captain-order marks.
bool sameLineBesidesMarks(Json stored, Json shown) {
  for (Json* line : {&stored, &shown}) {
    line->erase("printCO");
    line->erase("cOPrinted");
  }
  return stored == shown;
}

}  // namespace

ConfirmResult confirmOrder(cloud::DocumentStore& store, const ActingContext& context, const Json& bill,
                           Json& unsavedItems, const Catalogue& catalogue, const RecordList& openBills) {
  ConfirmResult result{std::nullopt, bill};
  if (asList(unsavedItems).empty()) return result;
  const ConfirmedLines confirmed = confirmedLines(unsavedItems, catalogue);
  const std::string bills = context.collection("bills");

  std::string billId = text(bill, "id");
  if (billId.empty()) billId = openBillId(openBills, text(bill, "invoiceNumber"));
  if (billId.empty()) {
    // The bill's first save: the whole bill, with the lines, as one new document.
    Json saved = withoutDeviceState(bill);
    saved["cart"] = appended(field(saved, "cart"), confirmed.lines);
    cloud::WriteBatch batch;
    billId = batch.add(bills, util::removeEmptyInObj(saved));
    addConfirmLogsAndDraws(batch, context, confirmed);
    store.commit(batch);
    result.bill = withId(std::move(saved), billId);
  } else {
    result.refusal = commitStored(store, "bill", [&](StoredBatch& stored) -> std::optional<AlertText> {
      const cloud::Document current = stored.read(bills, billId);
      if (!current.exists || !flag(current.data(), "active")) return kBillClosed;
      Json saved = current.data();
      saved["cart"] = appended(field(saved, "cart"), confirmed.lines);
      std::vector<cloud::FieldChange> changes{cloud::FieldChange::set("cart", saved["cart"])};
      if (flag(saved, "isCombined")) {
        saved["combinedBills"] = withConfirmedLines(context, field(saved, "combinedBills"), confirmed.lines);
        changes.push_back(cloud::FieldChange::set("combinedBills", saved["combinedBills"]));
      }
      stored.batch.update(bills, billId, std::move(changes));
      addConfirmLogsAndDraws(stored.batch, context, confirmed);
      result.bill = withId(std::move(saved), billId);
      return std::nullopt;
    });
    if (result.refusal) return result;
  }
  cancelOrder(unsavedItems);
  return result;
}

std::optional<AlertText> deleteItemFromCart(cloud::DocumentStore& store, const ActingContext& context,
                                            const Json& bill, const Json& line, const std::string& reason,
                                            const Catalogue& catalogue) {
  if (!context.isSupervisor()) return kNoPermission;
  if (blank(reason)) return kNoReason;
  const std::string bills = context.collection("bills");
  const std::string billId = text(bill, "id");
  if (billId.empty()) return failed("Failed to delete 😞", "The bill is no longer open");
  return commitStored(store, "bill", [&](StoredBatch& stored) -> std::optional<AlertText> {
    const cloud::Document current = stored.read(bills, billId);
    if (!current.exists || !flag(current.data(), "active")) return failed("Failed to delete 😞", "The bill is no longer open");
    Json saved = current.data();
    Json& cart = saved["cart"];
    if (!cart.is_array()) cart = Json::array();
    auto found = std::find(cart.begin(), cart.end(), line);
    if (found == cart.end()) return failed("Failed to delete 😞", "The item is no longer on the bill");
    cart.erase(found);
    saved["logs"] = appended(field(saved, "logs"),
                             Json::array({billLogEntry("Deleting an already confirmed order", reason, context.now(),
                                                       context.adminEmail(), 5, line)}));
    std::vector<cloud::FieldChange> changes{cloud::FieldChange::set("cart", saved["cart"]),
                                            cloud::FieldChange::set("logs", saved["logs"])};
    if (flag(saved, "isCombined")) {
      saved["combinedBills"] = withoutDeletedLine(field(saved, "combinedBills"), line);
      changes.push_back(cloud::FieldChange::set("combinedBills", saved["combinedBills"]));
    }
    stored.batch.update(bills, billId, std::move(changes));
    const double quantity = num(line, "orderQuantity");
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
    const cloud::Document current = stored.read(bills, billId);
    if (!current.exists) return failed("Failed to archive 😞", "The bill was already deleted");
    const bool open = flag(current.data(), "active");
    if (!open && !context.isOwner()) return kNoPermission;
    const Json record = deletedBillRecord(context, reason, billId);
    Json trash = withId(current.data(), billId);
    for (const auto& [name, value] : record.items()) trash[name] = value;
    stored.batch.add(context.collection("trash"), util::removeEmptyInObj(trash));
    stored.batch.remove(bills, billId);
    addLogDocument(stored.batch, context, record);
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
  if (billId.empty() || email.empty()) return failed("Change ownership", "The bill is no longer open");
  return commitStored(store, "bill", [&](StoredBatch& stored) -> std::optional<AlertText> {
    const cloud::Document current = stored.read(bills, billId);
    if (!current.exists || !flag(current.data(), "active")) return failed("Change ownership", "The bill is no longer open");
    Json saved = current.data();
    const std::string previous = text(saved, "tableOwner");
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

std::size_t markCOPrinted(cloud::DocumentStore& store, const ActingContext& context, const Json& bill,
                          const Json& tickedLines) {
  const std::string bills = context.collection("bills");
  const std::string billId = text(bill, "id");
  std::size_t marked = 0;
  if (billId.empty()) return 0;
  // Nothing to mark stops the write the way a refusal does.
  const AlertText nothingToWrite;
  commitStored(store, "bill", [&](StoredBatch& stored) -> std::optional<AlertText> {
    marked = 0;
    const cloud::Document current = stored.read(bills, billId);
    if (!current.exists) return nothingToWrite;
    Json cart = listField(current.data(), "cart");
    for (const Json& ticked : asList(tickedLines)) {
      if (!flag(ticked, "printCO") || flag(ticked, "cOPrinted")) continue;
      for (Json& line : cart) {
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
