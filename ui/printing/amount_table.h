#pragma once
// The table of a thermal ticket: what was sold (or counted) on the left and its amount on the
// right, across the paper. The amount column is as wide as the widest amount of the table, so a
// figure such as 11,250,000.00 prints whole on any paper; the description takes what is left
// and wraps inside it.
#include "ui/printing/escpos_encoder.h"

#include <vector>

namespace vendrika::printing {

struct AmountRow {
  Cell what;
  Cell amount;
};

// The rows under the encoder's paper width, each ending with a newline.
void amountTable(EscPosEncoder& out, const std::vector<AmountRow>& rows);

}  // namespace vendrika::printing
