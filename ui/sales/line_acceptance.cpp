/*
 * Runs an order line through its checks and hands back either an empty result, which counts as
 * accepted, or the alerts to show with the value an input is to be reset to. checkOrderLine
 * returns at the first check that fails, so a later check may rely on the earlier ones having
 * passed. Stock and option problems are the exception: linkAlerts gathers them together, so they
 * show at once. checkAdHocLine does the same for a typed name and price, with no catalogue item
 * behind them. Nothing here changes the bill, the line or the catalogue.
 */
#include "ui/sales/line_acceptance.h"

#include "ui/catalogue/item.h"
#include "ui/catalogue/item_links.h"
#include "ui/common/amount_limits.h"
#include "ui/common/money.h"

#include <string>

namespace vendrika {

namespace {

LineCheck refusal(std::string subHeader, std::string message = "") {
  return {{{"Failed to add order!", std::move(subHeader), std::move(message), {"okay"}}}, {}, {}};
}

// Stock of what the line's loaded links and chosen options take, and a choice in every option
// group.
std::vector<AlertText> linkAlerts(const Json& line, double quantity, const Catalogue& catalogue) {
  // The stock alerts come first and the missing choices are added after them, one for each option
  // group whose `selected` is not an object.
  std::vector<AlertText> alerts = linkedStockAlerts(catalogue, line, lineLinks(line), quantity);
  for (const Json& group : linkedOptions(line))
    if (!field(group, "selected").is_object())
      alerts.push_back({"Failed to add order!", "Option not selected!",
                        "Kindly select " + text(group, "name") + " to continue", {"okay"}});
  return alerts;
}

// A varying price goes back to the top of its range, a fixed one to the marked price.
double markedPriceOf(const Json& line) { return num(line, flag(line, "priceVary") ? "markedPriceTo" : "markedPrice"); }

}  // namespace

LineCheck checkOrderLine(const Json& bill, const Json& line, double quantity, double price, const Catalogue& catalogue) {
  if (!flag(bill, "active")) return refusal("The bill is already closed", "open a new one instead");
  if (tracksStock(line) && quantity > catalogue.available(line))
    return refusal("The Quantity is more than the available stock", "kindly ask stock manager to add it first");
  // A quantity below 0 would be a sale that pays money out and puts stock back; it is refused
  // like an empty one.
  if (!(quantity > 0)) {
    // The negated comparison also catches a NaN, which would slip through the stock check above
    // because NaN > stock is false.
    LineCheck check = refusal("Invalid Quantity");
    check.quantityReset = 1;
    return check;
  }
  if (!util::withinLimit(quantity, util::kQuantityLimit)) {
    LineCheck check = refusal("Invalid Quantity", util::limitMessage(util::kQuantityLimit));
    check.quantityReset = 1;
    return check;
  }
  if (auto alerts = linkAlerts(line, quantity, catalogue); !alerts.empty()) return {std::move(alerts), {}, {}};
  // A price below 0 would pay the customer for the goods: it is refused like an empty one.
  if (!(price > 0) || !util::withinLimit(price, util::kAmountLimit)) {
    LineCheck check = refusal("Invalid Selling Price", price > 0 ? util::limitMessage(util::kAmountLimit) : "");
    check.priceReset = markedPriceOf(line);
    return check;
  }
  const Json& maximumDiscount = field(line, "maximumDiscount");
  // A null maximum sets no limit, while a maximum of 0 is still a limit. With a marked price of
  // 100 and a maximum of 10, a price of 85 asks for a discount of 15 and is refused; 95 asks for 5
  // and passes.
  if (!maximumDiscount.is_null() && !moneyCovers(num(maximumDiscount), num(line, "markedPrice") - price))
    return refusal("Too much discount", "Increase the selling price");
  // Both ends of the range are tested: for 50 to 80, a price of 40 fails the first test and 90 the
  // second.
  if (flag(line, "priceVary") &&
      (!moneyCovers(price, num(line, "markedPriceFrom")) || !moneyCovers(num(line, "markedPriceTo"), price)))
    return refusal("The selling price is not within the marked price range", "change the selling price");
  return {};
}

std::optional<AlertText> checkAdHocLine(const std::string& name, const std::string& sellingPrice) {
  if (name.empty()) return AlertText{"Error: 726: Item Name can't be empty", "", "", {"ok"}};
  if (sellingPrice.empty()) return AlertText{"Error: 726: Item sellingPrice can't be empty", "", "", {"ok"}};
  if (!(num(Json(sellingPrice)) > 0)) return AlertText{"Failed to add order!", "Invalid Selling Price", "", {"okay"}};
  if (!util::withinLimit(Json(sellingPrice), util::kAmountLimit))
    return AlertText{"Failed to add order!", "Invalid Selling Price", util::limitMessage(util::kAmountLimit), {"okay"}};
  return std::nullopt;
}

}  // namespace vendrika
