/*
 * Folds order lines that stand for the same order into one line, keeping quantity and cost right.
 * compressBill walks the cart once and asks mergeableLines whether a line fits one already kept;
 * mergeInto then adds it, otherwise the line is appended, so the order of first appearance is
 * kept.
 */
#include "ui/sales/line_merging.h"

#include "ui/catalogue/item.h"
#include "ui/catalogue/text_map.h"
#include "ui/common/money.h"

#include <algorithm>
#include <vector>

namespace vendrika {

namespace {

bool sameChoices(const Json& a, const Json& b) {
  const Json& groupsA = linkedOptions(a);
  const Json& groupsB = linkedOptions(b);
  if (groupsA.size() != groupsB.size()) return false;
  // Groups are compared by position, so the same choices stored in another order count as
  // different.
  for (std::size_t i = 0; i < groupsA.size(); ++i) {
    const Json& chosenA = field(groupsA[i], "selected");
    const Json& chosenB = field(groupsB[i], "selected");
    if (chosenA.is_object() != chosenB.is_object()) return false;
    if (chosenA.is_object() &&
        (text(chosenA, "itemID") != text(chosenB, "itemID") || num(chosenA, "quantity") != num(chosenB, "quantity")))
      return false;
  }
  return true;
}

}  // namespace

bool sameOrder(const Json& a, const Json& b) {
  return itemId(a) == itemId(b) && text(a, "comment") == text(b, "comment") &&
         sameMoney(num(a, "sellingPrice"), num(b, "sellingPrice")) && sameChoices(a, b);
}

bool mergeableLines(const Json& a, const Json& b) {
  return sameOrder(a, b) && flag(a, "cOPrinted") == flag(b, "cOPrinted");
}

void mergeInto(Json& kept, const Json& other) {
  const double keptQuantity = num(kept, "orderQuantity");
  const double otherQuantity = num(other, "orderQuantity");
  const double quantity = keptQuantity + otherQuantity;
  // For 2 units at 10 and 3 at 20 the cost becomes (20 + 60) / 5 = 16. A total of 0 has no mean,
  // so the kept cost then stays.
  if ((kept.contains("buyingPrice") || other.contains("buyingPrice")) && quantity != 0)
    kept["buyingPrice"] =
        number((keptQuantity * num(kept, "buyingPrice") + otherQuantity * num(other, "buyingPrice")) / quantity);
  kept["orderQuantity"] = number(quantity);
}

Json compressBill(Json bill) {
  if (!bill.is_object()) return bill;
  Json merged = Json::array();
  // Positions are held rather than pointers, because appending to `merged` may move its elements.
  TextMap<std::vector<std::size_t>> positionsOf;  // merged lines by item id: only those can merge
  for (const Json& line : listField(bill, "cart")) {
    std::vector<std::size_t>& positions = positionsOf[itemId(line)];
    auto kept = std::find_if(positions.begin(), positions.end(),
                             [&](std::size_t at) { return mergeableLines(merged[at], line); });
    if (kept != positions.end()) {
      mergeInto(merged[*kept], line);
    } else {
      positions.push_back(merged.size());
      merged.push_back(line);
    }
  }
  bill["cart"] = std::move(merged);
  return bill;
}

}  // namespace vendrika
