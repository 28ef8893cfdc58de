#pragma once
// Stock arithmetic. Stock on hand is never stored: it is the item's received and adjusted
// quantities less its sales, and what can still be ordered is that figure less the quantities
// held by open bills and pending order lines. Nothing here is rounded.
#include "ui/catalogue/text_map.h"
#include "ui/common/record.h"

#include <string>
#include <string_view>

namespace vendrika {

// The quantity of every item held by the lines of open bills and by pending order lines,
// gathered in one pass over those lines so that each item's figure is then a single look-up.
class Reservations {
 public:
  Reservations() = default;
  // Both are lists as the store context holds them: the open bills and the pending lines.
  Reservations(const Json& openBills, const Json& unsavedItems);

  double of(std::string_view itemId) const;

 private:
  void hold(const Json& line);

  TextMap<double> byItem_;
};

double calcSales(const Json& item);
// Everything the item ever had: `startingStock` (0 when absent) plus every stock entry.
double stockReceived(const Json& item);
// Stock on hand before open orders: stockReceived − calcSales.
double calcStocks(const Json& item);
// Quantity of the item held by open bills and pending order lines.
double temStock(const Json& item, const Reservations& reserved);
// What can still be ordered: calcStocks − temStock (the item's `currentStock`).
double availableStock(const Json& item, const Reservations& reserved);

// Colour name of a tracked item's stock figure: "primary", "corvane-gold" below a set
// threshold, "corvane-love" at exactly 0.
std::string stockColor(const Json& item, double currentStock);

}  // namespace vendrika
