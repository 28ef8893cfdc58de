#include "ui/printing/amount_table.h"

#include <algorithm>

namespace vendrika::printing {

namespace {

// The amount column is never narrower than "1,000,000.00", so tickets of everyday amounts keep
// one layout; the description keeps at least a short word per line.
constexpr int kAmountWidth = 12;
constexpr int kGapWidth = 2;
constexpr int kDescriptionWidth = 8;

int printedWidth(const Cell& cell) { return static_cast<int>(toCodePage437(cell.text).size()); }

}  // namespace

void amountTable(EscPosEncoder& out, const std::vector<AmountRow>& rows) {
  int amount = kAmountWidth;
  for (const AmountRow& row : rows) amount = std::max(amount, printedWidth(row.amount));
  amount = std::max(1, std::min(amount, out.columns() - kGapWidth - kDescriptionWidth));
  const int description = std::max(kDescriptionWidth, out.columns() - kGapWidth - amount);
  std::vector<std::vector<Cell>> cells;
  cells.reserve(rows.size());
  for (const AmountRow& row : rows) cells.push_back({row.what, Cell(""), row.amount});
  out.table({{description, Align::left}, {kGapWidth, Align::left}, {amount, Align::right}}, cells);
}

}  // namespace vendrika::printing
