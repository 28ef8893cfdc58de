#pragma once
// The pending order (`unsavedItems`): the lines picked on the sale page and not yet confirmed to a
// bill, in the order they were picked. The order entry dialog puts lines into it through these
// operations; the bill panel confirms or cancels it (bill_operations.h).
#include "ui/catalogue/catalogue.h"
#include "ui/common/record.h"
#include "ui/sales/line_acceptance.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vendrika {

// What the order entry dialog took in: "Qty:", "Ksh:" (an empty input read as 0) and "Comment:".
struct OrderInputs {
  double quantity = 0;
  double price = 0;
  std::string comment;
};

// A pending line opened in the dialog for editing: where it stands in the pending order and the
// line as it was opened.
struct PendingLineEdit {
  std::size_t position = 0;
  Json line;
};

// The working copy " Add " on a confirmed line opens the dialog with (`selectItemFromBill`): the
// line's catalogue item, or the line itself when the item is no longer loaded; not yet chosen for
// or printed on a captain order.
Json selectItemFromBill(const Json& cartLine, const Catalogue& catalogue);

// Accepts the dialog's line into the pending order (`addOrder`). `line` is the working copy (with
// `selected` on its chosen option groups); `catalogue` reserves the whole pending order as it
// stands. When a pending line is being edited it is first taken out, so that the checks and the
// unit cost do not count it, and a refusal puts it back where it was. The checks are those of
// checkOrderLine; a refusal changes nothing else. An accepted line gets `sellingPrice`,
// `orderTime`, `comment`, its unit cost `buyingPrice`, `orderQuantity` and `functionFromCart`
// (true when edited); it then merges into the first pending line of the same order
// (mergeableLines), or else goes back to the edited line's place, or else to the end.
LineCheck addOrder(Json& unsavedItems, const Json& bill, Json line, const OrderInputs& inputs,
                   const Catalogue& catalogue, std::int64_t now, const std::optional<PendingLineEdit>& edited = {});

// Removes the pending line being edited (`deleteItem`); nothing when it is no longer there.
void deleteItem(Json& unsavedItems, const PendingLineEdit& edited);

// Empties the pending order (`cancelOrder`, once the cashier agreed to lose it).
void cancelOrder(Json& unsavedItems);

}  // namespace vendrika
