#pragma once
// Stock arithmetic. Stock on hand is never stored: it is the item's received and adjusted
// quantities less its sales, and what can still be ordered is that figure less the quantities
// held by open bills and pending order lines. Nothing here is rounded.
#include "ui/catalogue/text_map.h"
#include "ui/common/record.h"

#include <string>
#include <string_view>
#include <vector>

namespace vendrika {

// The quantity of every item held by the lines of open bills and by pending order lines,
// gathered in one pass over those lines so that each item's figure is then a single look-up.
// The store's open lines are kept once and follow each changed bill; a session sees them with
// its own pending lines on top, without copying them.
class Reservations {
 public:
  Reservations() = default;
  // Both are lists as the store context holds them: the open bills and the pending lines.
  Reservations(const Json& openBills, const Json& unsavedItems);
  // The lines `base` holds with these pending lines on top; `base` must outlive the result.
  static Reservations over(const Reservations& base, const Json& pendingLines);

  double of(std::string_view itemId) const;

  // One open bill's lines went from `before` to `after` (lists; either may be empty). Returns
  // the ids of the items whose reserved quantity changed. An item no line holds any more is
  // back at exactly 0, however its quantities added up.
  std::vector<std::string> replaceLines(const Json& before, const Json& after);

 private:
  struct Held {
    double quantity = 0;
    int lines = 0;
  };
  static void hold(TextMap<Held>& held, const Json& line);

  TextMap<Held> byItem_;
  const Reservations* base_ = nullptr;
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
