#include "service/ledger_fold.h"

#include "ui/catalogue/item.h"
#include "ui/catalogue/stock.h"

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

// Folds one list; `folded` receives the list as it will read (the kept entries, then the balance).
std::optional<LedgerFold> foldList(const Json& item, const std::string& list, const char* idField, int64_t cutoffMs,
                                   Json& folded) {
  const Json& entries = listField(item, list);
  Json removed = Json::array(), kept = Json::array();
  for (const Json& entry : entries) (num(entry, "time") < static_cast<double>(cutoffMs) ? removed : kept).push_back(entry);
  if (removed.empty() || (removed.size() == 1 && text(removed[0], idField) == kBalanceBroughtForward))
    return std::nullopt;

  // The stock figure starts from an older item's starting stock before it adds any entry.
  const double start = list == "stocks" ? num(item, "startingStock") : 0;
  const auto quantity = balanceQuantity(runningSum(entries, start), runningSum(kept, start));
  if (!quantity) return std::nullopt;
  double newest = 0;
  for (const Json& entry : removed) newest = std::max(newest, num(entry, "time"));
  Json balance{{idField, kBalanceBroughtForward}, {"quantity", number(*quantity)}, {"time", number(newest)}};
  if (list == "stocks") {
    // What is left of the old stock was bought last, so it carries the latest folded lot's cost.
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
      if (num(*it, "buyingPrice") != 0) {
        balance["buyingPrice"] = number(num(*it, "buyingPrice"));
        break;
      }
    }
  }
  kept.push_back(balance);
  folded[list] = std::move(kept);
  return LedgerFold{list, std::move(removed), std::move(balance)};
}

}  // namespace

std::vector<LedgerFold> foldItemLedgers(const Json& item, int64_t cutoffMs) {
  std::vector<LedgerFold> folds;
  Json folded = item;
  if (auto sales = foldList(item, "sales", "saleID", cutoffMs, folded)) folds.push_back(std::move(*sales));
  if (auto stocks = foldList(item, "stocks", "stockID", cutoffMs, folded)) folds.push_back(std::move(*stocks));
  if (folds.empty()) return folds;
  // The figures are the point of the whole exercise: fold nothing unless they hold bit for bit.
  if (calcSales(folded) != calcSales(item) || calcStocks(folded) != calcStocks(item)) return {};
  return folds;
}

}  // namespace vendrika::service
