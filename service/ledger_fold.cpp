#include "service/ledger_fold.h"

#include "ui/catalogue/item.h"
#include "ui/catalogue/stock.h"
#include "ui/sales/line_cost.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace vendrika::service {

namespace {

// The total of a list's quantities from `start`, summed exactly as the stock figures sum them
// (the order of a floating-point sum matters to its last digit).
double runningSum(const Json& entries, double start) { return sumOf(entries, "quantity", start); }

// A number x with keptSum + x == total exactly; x = total − keptSum is usually it, and
// otherwise one of its nearest neighbours is.
std::optional<double> balanceQuantity(double total, double keptSum) {
  if (!std::isfinite(total) || !std::isfinite(keptSum)) return std::nullopt;
  const double guess = total - keptSum;
  double below = guess, above = guess;
  for (int step = 0; step < 8; ++step) {
    if (keptSum + below == total) return below;
    if (keptSum + above == total) return above;
    below = std::nextafter(below, -std::numeric_limits<double>::infinity());
    above = std::nextafter(above, std::numeric_limits<double>::infinity());
  }
  return std::nullopt;
}

// The stock lots a sale can still be costed from: going down from the stock on hand, the lot
// picked at each figure, until no lot is usable. Below a picked lot's quantity the pick moves on
// to a later, smaller lot, so every lot that can ever be picked is met once.
std::vector<const Json*> costingLots(const Json& item) {
  std::vector<const Json*> lots;
  double stock = calcStocks(item);
  while (const Json* lot = usableStockEntry(item, stock)) {
    lots.push_back(lot);
    stock = std::nextafter(num(*lot, "quantity"), -std::numeric_limits<double>::infinity());
  }
  return lots;
}

// Folds one list but for the entries of `kept`; `folded` receives the list as it will read (the
// entries that stay, then the balance).
std::optional<LedgerFold> foldList(const Json& item, const std::string& list, const char* idField, int64_t cutoffMs,
                                   const std::vector<const Json*>& kept, Json& folded) {
  const Json& entries = listField(item, list);
  // An entry equal to a kept one stays too: the fold removes entries by their value.
  auto stays = [&](const Json& entry) {
    return std::any_of(kept.begin(), kept.end(), [&](const Json* lot) { return *lot == entry; });
  };
  Json removed = Json::array(), staying = Json::array();
  for (const Json& entry : entries)
    (num(entry, "time") < static_cast<double>(cutoffMs) && !stays(entry) ? removed : staying).push_back(entry);
  if (removed.empty() || (removed.size() == 1 && text(removed[0], idField) == kBalanceBroughtForward))
    return std::nullopt;

  // The stock figure starts from an older item's starting stock before it adds any entry.
  const double start = list == "stocks" ? num(item, "startingStock") : 0;
  const auto quantity = balanceQuantity(runningSum(entries, start), runningSum(staying, start));
  if (!quantity) return std::nullopt;
  double newest = 0;
  for (const Json& entry : removed) newest = std::max(newest, num(entry, "time"));
  Json balance{{idField, kBalanceBroughtForward}, {"quantity", number(*quantity)}, {"time", number(newest)}};
  staying.push_back(balance);
  folded[list] = std::move(staying);
  return LedgerFold{list, std::move(removed), std::move(balance)};
}

}  // namespace

std::vector<LedgerFold> foldItemLedgers(const Json& item, int64_t cutoffMs) {
  std::vector<LedgerFold> folds;
  Json folded = item;
  if (auto sales = foldList(item, "sales", "saleID", cutoffMs, {}, folded)) folds.push_back(std::move(*sales));
  if (auto stocks = foldList(item, "stocks", "stockID", cutoffMs, costingLots(item), folded))
    folds.push_back(std::move(*stocks));
  if (folds.empty()) return folds;
  // The figures are the point of the whole exercise: fold nothing unless they hold bit for bit.
  if (calcSales(folded) != calcSales(item) || calcStocks(folded) != calcStocks(item)) return {};
  return folds;
}

}  // namespace vendrika::service
