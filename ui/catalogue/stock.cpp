#include "ui/catalogue/stock.h"

#include "ui/catalogue/item.h"

namespace vendrika {

Reservations::Reservations(const Json& openBills, const Json& unsavedItems) {
  for (const Json& bill : asList(openBills))
    for (const Json& line : listField(bill, "cart")) hold(line);
  for (const Json& line : asList(unsavedItems)) hold(line);
}

void Reservations::hold(const Json& line) { byItem_[itemId(line)] += num(line, "orderQuantity"); }

double Reservations::of(std::string_view itemId) const {
  auto found = byItem_.find(itemId);
  return found == byItem_.end() ? 0 : found->second;
}

double calcSales(const Json& item) { return sumOf(saleEntries(item), "quantity"); }

// The starting stock first, then each entry in list order: fractional quantities give the same
// figure on every device only when they are added in one order.
double stockReceived(const Json& item) {
  return sumOf(stockEntries(item), "quantity", num(item, "startingStock"));
}

double calcStocks(const Json& item) { return stockReceived(item) - calcSales(item); }

double temStock(const Json& item, const Reservations& reserved) { return reserved.of(itemId(item)); }

double availableStock(const Json& item, const Reservations& reserved) {
  return calcStocks(item) - temStock(item, reserved);
}

std::string stockColor(const Json& item, double currentStock) {
  std::string color = "primary";
  const double limit = num(item, "stockAlertLimit");
  if (limit != 0 && currentStock < limit) color = "corvane-gold";
  if (currentStock == 0) color = "corvane-love";
  return color;
}

}  // namespace vendrika
