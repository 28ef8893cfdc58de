/*
 * Joins several open bills into one, and divides a bill in two or a combined bill back into its
 * parts. A preview works only on the records it is handed; the matching confirm reads the bills
 * again through the batch, repeats the checks on them and queues its writes together. A plain
 * split runs the same calculation in preview and confirm, so both follow one rule. An alert
 * returned inside a write callback ends that write.
 */
#include "ui/sales/bill_merging.h"

#include "ui/catalogue/activity_log.h"
#include "ui/catalogue/item.h"
#include "ui/common/record_cleaning.h"
#include "ui/sales/bill.h"
#include "ui/sales/combined_bills.h"
#include "ui/sales/line_merging.h"
#include "ui/catalogue/member_rights.h"
#include "ui/catalogue/stored_batch.h"
#include "ui/sales/bill_reference.h"

#include <cmath>
#include <set>
#include <string>

namespace vendrika {

namespace {

AlertText combineError(std::string message) { return {"Error Combining Bills 😞", "", std::move(message), {"okay"}}; }
AlertText splitError(std::string message) { return {"Error Splitting Bills 😞", "", std::move(message), {"okay"}}; }

// Members combine only the bills they handle.
std::optional<AlertText> combineRefusal(const ActingContext& context, const Json& bill) {
  if (context.handlesBill(bill)) return std::nullopt;
  return combineError("You can only combine your own bills: " + text(bill, "invoiceNumber") + " is served by " +
                      text(bill, "tableOwnerName"));
}

std::optional<AlertText> tooFew(const std::vector<Json>& tickedBills) {
  if (tickedBills.size() >= 2) return std::nullopt;
  return AlertText{"You need to select more than one bill", "", "", {"okay"}};
}

Json withId(Json bill, const std::string& id) {
  bill["id"] = id;
  return bill;
}

}  // namespace

CombinePreview genCombinedBills(const ActingContext& context, const std::vector<Json>& tickedBills,
                                const RecordList& openBills) {
  if (auto refusal = tooFew(tickedBills)) return {refusal, nullptr};
  std::vector<Json> sources;
  for (const Json& ticked : tickedBills) {
    // The ticked record serves only as a key: the rights check and the combined contents use the
    // entry found in `openBills`.
    const std::string invoiceNumber = text(ticked, "invoiceNumber");
    const Json* open = nullptr;
    for (const Json& candidate : openBills)
      if (text(candidate, "invoiceNumber") == invoiceNumber) open = &candidate;
    if (!open) return {combineError("Couldn't find bill: " + invoiceNumber), nullptr};
    if (auto refusal = combineRefusal(context, *open)) return {refusal, nullptr};
    sources.push_back(*open);
  }
  return {std::nullopt, combinedBill(context, sources)};
}

CombineResult saveCombinedBills(cloud::DocumentStore& store, const ActingContext& context,
                                const std::vector<Json>& tickedBills) {
  CombineResult result;
  if (auto refusal = tooFew(tickedBills)) return {refusal, nullptr};
  const std::string bills = context.collection("bills");
  result.refusal = commitStored(store, "bill", [&](StoredBatch& stored) -> std::optional<AlertText> {
    const auto member = storedMember(stored, context);
    if (!member) return kNoPermission;
    std::vector<Json> sources;
    std::set<std::string> seen;  // a bill ticked twice counts once
    for (const Json& ticked : tickedBills) {
      const std::string id = text(ticked, "id");
      if (!seen.insert(id).second) continue;
      const cloud::Document current = id.empty() ? cloud::Document{} : stored.read(bills, id);
      if (!current.exists || !flag(current.data(), "active"))
        return combineError("Couldn't find bill: " + text(ticked, "invoiceNumber"));
      if (auto refusal = combineRefusal(*member, current.data())) return refusal;
      // The id goes into the record because the removal loop below names each document by it.
      sources.push_back(withId(current.data(), id));
    }
    // Counted again now that repeats are gone: one bill ticked twice passes the first check with a
    // size of 2, but leaves a single source here and is refused.
    if (auto refusal = tooFew(sources)) return refusal;
    Json combined = combinedBill(context, sources);
    // The reference must be claimed before the add, since the stored document, the log entries and
    // the returned bill all carry this number.
    combined["invoiceNumber"] = claimReference(stored, context, combined);
    const std::string combinedId = stored.batch.add(bills, util::removeEmptyInObj(combined));
    for (const Json& source : sources) {
      stored.batch.remove(bills, text(source, "id"));
      logArchivedUnsettledBill(stored.batch, context, text(source, "invoiceNumber"), text(combined, "invoiceNumber"));
    }
    result.bill = withId(std::move(combined), combinedId);
    return std::nullopt;
  });
  return result;
}

// Only the id of the passed bill is used. The lines come from the stored bill, so lines another
// device has added meanwhile are kept.
void storeCompressedBill(cloud::DocumentStore& store, const ActingContext& context, const Json& bill) {
  const std::string bills = context.collection("bills");
  const std::string billId = text(bill, "id");
  if (billId.empty()) return;
  const AlertText nothingToWrite;  // stops the write the way a refusal does
  commitStored(store, "bill", [&](StoredBatch& stored) -> std::optional<AlertText> {
    const cloud::Document current = stored.read(bills, billId);
    if (!current.exists || !flag(current.data(), "active")) return nothingToWrite;
    if (requireBillHandler(stored, context, current.data())) return nothingToWrite;
    const Json compressed = compressBill(current.data());
    if (compressed["cart"] == listField(current.data(), "cart")) return nothingToWrite;
    stored.batch.update(bills, billId, {cloud::FieldChange::set("cart", compressed["cart"])});
    return std::nullopt;
  });
}

std::optional<AlertText> genSplitBIll(const Json& bill) {
  if (flag(bill, "isCombined")) return splitBackRefusal(bill);
  const Json& cart = listField(bill, "cart");
  // A lone line can be split only above one unit: a quantity of 2 passes, 1 or 0.5 does not. Two
  // lines of 1 pass, because either can move whole.
  if (cart.empty() || (cart.size() == 1 && num(cart[0], "orderQuantity") <= 1))
    return splitError("You can't split a single item");
  return std::nullopt;
}

SplitPreview splitBills(const ActingContext& context, const Json& bill, const std::vector<double>& quantities) {
  Json staying = Json::array();
  Json moving = Json::array();
  const Json& cart = listField(bill, "cart");
  // Each line's share goes into one list or both. For a line of 3, a quantity of 1 leaves 2 in
  // `staying` and puts 1 in `moving`; 0 keeps the line whole on the old bill, and 3 moves it
  // whole.
  for (std::size_t i = 0; i < cart.size(); ++i) {
    const Json& line = cart[i];
    const double held = num(line, "orderQuantity");
    const double moved = i < quantities.size() ? quantities[i] : 0;
    // The finite test is needed for NaN, which makes every comparison false: it would pass both
    // range checks, then fail both branches below, and the line would vanish from the two bills.
    if (!std::isfinite(moved) || moved < 0 || moved > held)
      return {splitError("Kindly move at most the quantity of each line"), nullptr, nullptr};
    if (moved < held) {
      Json stays = line;
      stays["orderQuantity"] = number(held - moved);
      staying.push_back(std::move(stays));
    }
    if (moved > 0) {
      Json moves = line;
      moves["orderQuantity"] = number(moved);
      moving.push_back(std::move(moves));
    }
  }
  if (moving.empty()) return {splitError("No item selected"), nullptr, nullptr};
  if (staying.empty()) return {splitError("You can't split a all items"), nullptr, nullptr};
  Json remaining = bill;
  remaining["cart"] = std::move(staying);
  Json split = newBill(context);
  split["cart"] = std::move(moving);
  return {std::nullopt, compressBill(std::move(remaining)), compressBill(std::move(split))};
}

SplitResult confirmSplit(cloud::DocumentStore& store, const ActingContext& context, const Json& bill,
                         const std::vector<double>& quantities) {
  SplitResult result;
  const std::string bills = context.collection("bills");
  const std::string billId = text(bill, "id");
  if (billId.empty()) return {splitError("The bill is no longer open"), {}};
  result.refusal = commitStored(store, "bill", [&](StoredBatch& stored) -> std::optional<AlertText> {
    // Emptied first, so that another run of the callback would not add to the bills of an earlier
    // one.
    result.bills.clear();
    const cloud::Document current = stored.read(bills, billId);
    if (!current.exists || !flag(current.data(), "active")) return splitError("The bill is no longer open");
    const Json& saved = current.data();
    if (auto refusal = requireBillHandler(stored, context, saved)) return refusal;

    if (flag(saved, "isCombined")) {
      if (auto refusal = splitBackRefusal(saved)) return refusal;
      // The restored bills come from `combinedBills`, not from the combined cart. A line held only
      // in the cart would be lost here, so code that changes one of the two lists must change the
      // other.
      for (Json source : listField(saved, "combinedBills")) {
        source.erase("combine");
        const std::string id = text(source, "id");
        if (id.empty()) {
          result.bills.push_back(withId(source, stored.batch.add(bills, util::removeEmptyInObj(source))));
        } else {
          stored.batch.set(bills, id, util::removeEmptyInObj(source));
          result.bills.push_back(std::move(source));
        }
      }
      stored.batch.remove(bills, billId);
      return std::nullopt;
    }

    // Quantities go by position. Had another device removed the first line, `quantities[1]` would
    // apply to what used to be the third, so the lists must be equal as wholes, order included.
    if (listField(saved, "cart") != listField(bill, "cart"))
      return splitError("The bill was changed on another device; split it again");
    SplitPreview split = splitBills(context, saved, quantities);
    if (split.refusal) return split.refusal;
    split.newBill["invoiceNumber"] = claimReference(stored, context, split.newBill);
    // The new bill is written before the old one changes.
    const std::string newId = stored.batch.add(bills, util::removeEmptyInObj(split.newBill));
    // Only the cart is updated, so the old bill's other stored fields stay as they are.
    stored.batch.update(bills, billId, {cloud::FieldChange::set("cart", split.remaining["cart"])});
    result.bills.push_back(withId(std::move(split.remaining), billId));
    result.bills.push_back(withId(std::move(split.newBill), newId));
    return std::nullopt;
  });
  return result;
}

}  // namespace vendrika
