#pragma once
// The checks an order line passes before it joins the pending order, in their order: the bill
// is still open, the stock covers the quantity, the quantity is not 0, linked items and chosen
// options have stock and every option group has a choice, the price is not 0, the discount is
// within the item's maximum and a varying price within its range. The first failing check
// refuses the line with its alerts; the order entry dialog only shows them.
#include "ui/catalogue/alert_text.h"
#include "ui/catalogue/catalogue.h"
#include "ui/common/record.h"

#include <optional>
#include <string>
#include <vector>

namespace vendrika {

struct LineCheck {
  std::vector<AlertText> alerts;        // empty when the line may be accepted
  std::optional<double> quantityReset;  // the value the quantity input is reset to
  std::optional<double> priceReset;     // the value the price input is reset to

  bool accepted() const { return alerts.empty(); }
};

// `line` is the working copy of the item (with `selected` on its chosen option groups);
// `quantity` and `price` are the dialog's inputs, an empty input read as 0. The catalogue's
// reservations must not include the pending line being edited, which the dialog takes out of
// the pending order first.
LineCheck checkOrderLine(const Json& bill, const Json& line, double quantity, double price, const Catalogue& catalogue);

// The "Add new item" dialog's inputs for an ad-hoc line, as typed: a name, and a price that is a
// number above 0 (the line's price cannot be changed in the item dialog afterwards unless the
// store negotiates prices). The refusal to show, or none.
std::optional<AlertText> checkAdHocLine(const std::string& name, const std::string& sellingPrice);

}  // namespace vendrika
