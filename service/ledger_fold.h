#pragma once
// Folding an item's old stock history. An item's `sales` and `stocks` lists grow with every
// movement; entries older than the retention window are replaced, per list, by one
// "balanceBroughtFW" entry whose quantity stands for all of them, so the stock and sold figures
// read exactly as before while the item document stays small. A sale is costed from a stock lot
// (usableStockEntry), so the old lots a sale can still be costed from stay as they are.
#include "ui/common/record.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vendrika::service {

inline constexpr const char* kBalanceBroughtForward = "balanceBroughtFW";

// One list's change: the entries taken out and the balance entry appended after the entries
// that stay. Written as array-remove plus array-union, so entries that other devices append
// meanwhile are kept.
struct LedgerFold {
  std::string list;  // "sales" or "stocks"
  Json removed;      // the folded entries
  Json balance;      // the balance-brought-forward entry
};

// The folds of the entries older than `cutoffMs` (an entry without a time counts as old), but
// for the stock lots a sale can still be costed from: the lot usableStockEntry picks at any
// stock figure up to the item's stock on hand (what open orders leave to sell is never more).
// A list whose foldable part is nothing, or only an earlier balance entry, is left alone. The
// stock balance carries no buying price, so it is never costed from in place of a lot. The
// balance quantity is chosen so that the item's stock and sold totals keep every binary digit;
// when no number can do that (a total that is not finite), the item is left alone.
std::vector<LedgerFold> foldItemLedgers(const Json& item, int64_t cutoffMs);

}  // namespace vendrika::service
