#pragma once
// Sums over a bill's lines, payments and debits in whole cents, so report totals add up exactly
// to what the till showed.
#include <cstdint>

#include "ui/common/record.h"

namespace vendrika::report {

// `orderQuantity` × `sellingPrice` of one line.
std::int64_t lineSaleCents(const Json& line);
// The bill's sales value: the sum of its lines.
std::int64_t billSaleCents(const Json& bill);
// The sum of `amount` over a list of records (a bill's payments or debits, expenses, incomes).
std::int64_t amountCents(const Json& records);

}  // namespace vendrika::report
