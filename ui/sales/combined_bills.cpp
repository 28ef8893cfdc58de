/*
 * Builds a combined bill and keeps its inner bills in step with it. Lines live twice, merged in
 * the combined `cart` and separately in the carts within `combinedBills`, so a line confirmed or
 * deleted must change both. The functions here work on records and return the result without
 * storing it, which leaves the write to the caller. Payments and debits are copied at combining
 * time only, and splitBackRefusal later compares the two sides to see whether any were added
 * since.
 */
#include "ui/sales/combined_bills.h"

#include "ui/catalogue/item.h"
#include "ui/sales/bill.h"
#include "ui/sales/line_merging.h"

#include <algorithm>
#include <string>

namespace vendrika {

namespace {

// Quantities are compared with room for the binary fractions that subtraction leaves.
constexpr double kQuantityTolerance = 1e-9;

// The distinct non-empty texts of a field of the bills, in order, joined by ", ".
std::string joinedTexts(const std::vector<Json>& bills, const char* name) {
  // Tables "4", "", "4" and "7" give "4, 7". Texts are compared exactly, so a difference in case
  // or spacing counts as another name.
  std::vector<std::string> seen;
  std::string joined;
  for (const Json& bill : bills) {
    std::string value = text(bill, name);
    if (value.empty() || std::find(seen.begin(), seen.end(), value) != seen.end()) continue;
    joined += (joined.empty() ? "" : ", ") + value;
    seen.push_back(std::move(value));
  }
  return joined;
}

// Entries keep the order of the bills and are not deduplicated. splitBackRefusal relies on this,
// since it compares whole lists, order included.
Json concatenated(const std::vector<Json>& bills, const char* name) {
  Json all = Json::array();
  for (const Json& bill : bills)
    for (const Json& entry : listField(bill, name)) all.push_back(entry);
  return all;
}

}  // namespace

Json combinedBill(const ActingContext& context, const std::vector<Json>& sources) {
  Json bill = newBill(context);
  Json cart = Json::array();
  Json kept = Json::array();
  for (const Json& source : sources) {
    for (const Json& line : listField(source, "cart")) cart.push_back(line);
    // Taking the inner bills keeps the list one level deep: a bill combined from A and B, combined
    // again with C, holds A, B and C.
    if (flag(source, "isCombined")) {
      for (const Json& inner : listField(source, "combinedBills")) kept.push_back(inner);
    } else {
      kept.push_back(source);
    }
  }
  bill["cart"] = std::move(cart);
  bill = compressBill(std::move(bill));
  // Payments come from the sources themselves, not from their inner bills. One recorded on a
  // combined source after its own combining is therefore carried over, and it makes
  // splitBackRefusal refuse the new bill too.
  bill["payments"] = concatenated(sources, "payments");
  bill["debits"] = concatenated(sources, "debits");
  if (std::string names = joinedTexts(sources, "clientName"); !names.empty()) bill["clientName"] = names;
  if (std::string tables = joinedTexts(sources, "tableNo"); !tables.empty()) bill["tableNo"] = tables;
  bill["isCombined"] = true;
  bill["combinedBills"] = std::move(kept);
  return bill;
}

Json withConfirmedLines(const ActingContext& context, Json combinedBills, const Json& lines) {
  if (!combinedBills.is_array()) combinedBills = Json::array();
  for (Json& bill : combinedBills) {
    if (text(bill, "tableOwner") != context.adminEmail()) continue;
    if (!bill["cart"].is_array()) bill["cart"] = Json::array();
    for (const Json& line : asList(lines)) bill["cart"].push_back(line);
    // Stopping at the first bill of the acting admin adds the lines once, even when several inner
    // bills are theirs.
    return combinedBills;
  }
  Json own = newBill(context);
  own["cart"] = lines;
  combinedBills.push_back(std::move(own));
  return combinedBills;
}

Json withoutDeletedLine(Json combinedBills, const Json& line) {
  if (!combinedBills.is_array()) return combinedBills;
  // `left` is the quantity still to take off. Deleting 3 when the first bill holds 2 and the next
  // holds 4 erases the first line, leaves 1 to take and cuts the second line to 3. If the bills
  // hold less than the deleted quantity, the rest is dropped.
  double left = num(line, "orderQuantity");
  for (Json& bill : combinedBills) {
    if (left <= kQuantityTolerance) break;
    if (!bill.is_object() || !bill["cart"].is_array()) continue;
    Json& cart = bill["cart"];
    for (auto it = cart.begin(); it != cart.end() && left > kQuantityTolerance;) {
      if (!sameOrder(*it, line)) {
        ++it;
        continue;
      }
      const double held = num(*it, "orderQuantity");
      const double taken = std::min(held, left);
      left -= taken;
      // A remainder within the tolerance counts as none, so subtracting fractions does not leave a
      // line of almost zero.
      if (held - taken <= kQuantityTolerance) {
        it = cart.erase(it);
      } else {
        (*it)["orderQuantity"] = number(held - taken);
        ++it;
      }
    }
  }
  return combinedBills;
}

std::optional<AlertText> splitBackRefusal(const Json& combined) {
  std::vector<Json> bills;
  for (const Json& bill : listField(combined, "combinedBills")) bills.push_back(bill);
  if (listField(combined, "payments") == concatenated(bills, "payments") &&
      listField(combined, "debits") == concatenated(bills, "debits"))
    return std::nullopt;
  return AlertText{"Error Splitting Bills 😞", "",
                   "Payments were recorded on this combined bill after it was combined, and they cannot be shared "
                   "out among its bills. Settle it as one bill.",
                   {"okay"}};
}

}  // namespace vendrika
