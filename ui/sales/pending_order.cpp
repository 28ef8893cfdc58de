/*
 * Adds, edits and removes lines of the pending order, a JSON array that the caller owns and these
 * functions change in place. An edited line is found again by its content, taken out, and the new
 * line is checked against a catalogue that no longer reserves the old one. After that the line is
 * merged into a matching one, put back at its place or appended, while a refusal restores the old
 * line.
 */
#include "ui/sales/pending_order.h"

#include "ui/catalogue/item.h"
#include "ui/sales/cart_line.h"
#include "ui/sales/line_cost.h"
#include "ui/sales/line_merging.h"

namespace vendrika {

namespace {

// Where the edited line stands now: at its place, or wherever an identical line is; none when it
// has gone.
std::optional<std::size_t> findEdited(const Json& unsavedItems, const PendingLineEdit& edited) {
  if (!unsavedItems.is_array()) return std::nullopt;
  // The remembered position counts only if the same line still stands there, as other lines may
  // have come or gone since it was opened. The search below may settle on another equal line,
  // which does no harm because equal lines are interchangeable.
  if (edited.position < unsavedItems.size() && unsavedItems[edited.position] == edited.line) return edited.position;
  for (std::size_t i = 0; i < unsavedItems.size(); ++i)
    if (unsavedItems[i] == edited.line) return i;
  return std::nullopt;
}

// The catalogue with the edited line no longer reserved.
Catalogue withoutLine(const Catalogue& catalogue, const Json& line) {
  Reservations reserved = catalogue.reserved();
  // Replacing the line with an empty list releases what it held, on a copy of the reservations, so
  // the caller's catalogue keeps its own.
  reserved.replaceLines(Json::array({line}), Json::array());
  // The lookup refers to the original catalogue, which must therefore outlive the returned one.
  return Catalogue([&catalogue](std::string_view id) { return catalogue.find(id); }, std::move(reserved));
}

}  // namespace

Json selectItemFromBill(const Json& cartLine, const Catalogue& catalogue) {
  const Json* item = catalogue.find(itemId(cartLine));
  return orderLine(item ? *item : cartLine);
}

LineCheck addOrder(Json& unsavedItems, const Json& bill, Json line, const OrderInputs& inputs,
                   const Catalogue& catalogue, std::int64_t now, const std::optional<PendingLineEdit>& edited) {
  if (!unsavedItems.is_array()) unsavedItems = Json::array();
  std::optional<PendingLineEdit> takenOut;
  if (auto at = edited ? findEdited(unsavedItems, *edited) : std::nullopt) {
    // The position kept is the one where the line was found, not the one remembered at opening, so
    // a refusal or a plain edit returns to the right place.
    takenOut = PendingLineEdit{*at, std::move(unsavedItems[*at])};
    unsavedItems.erase(unsavedItems.begin() + static_cast<std::ptrdiff_t>(*at));
  }
  std::optional<Catalogue> withoutEdited;
  if (takenOut) withoutEdited.emplace(withoutLine(catalogue, takenOut->line));
  const Catalogue& checked = withoutEdited ? *withoutEdited : catalogue;

  LineCheck check = checkOrderLine(bill, line, inputs.quantity, inputs.price, checked);
  if (!check.accepted()) {
    if (takenOut)
      unsavedItems.insert(unsavedItems.begin() + static_cast<std::ptrdiff_t>(takenOut->position),
                          std::move(takenOut->line));
    return check;
  }

  line["sellingPrice"] = number(inputs.price);
  line["orderTime"] = now;
  line["comment"] = inputs.comment;
  line["buyingPrice"] = number(lineBuyingPrice(line, checked));
  line["orderQuantity"] = number(inputs.quantity);
  line["functionFromCart"] = takenOut.has_value();

  // The edited line is already out of the array here, so the new line cannot merge with its own
  // older self. An edit that makes line three equal to line one leaves one line fewer, in the
  // place of line one.
  for (Json& pending : unsavedItems) {
    if (!mergeableLines(pending, line)) continue;
    // The same order picked again: one line of both quantities, in the earlier line's place.
    mergeInto(line, pending);
    pending = std::move(line);
    return check;
  }
  // With lines A, B and C and B being edited, taking B out leaves A and C, and inserting at 1
  // restores the order.
  const std::size_t at = takenOut ? takenOut->position : unsavedItems.size();
  unsavedItems.insert(unsavedItems.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
  return check;
}

void deleteItem(Json& unsavedItems, const PendingLineEdit& edited) {
  if (auto at = findEdited(unsavedItems, edited))
    unsavedItems.erase(unsavedItems.begin() + static_cast<std::ptrdiff_t>(*at));
}

void cancelOrder(Json& unsavedItems) { unsavedItems = Json::array(); }

}  // namespace vendrika
