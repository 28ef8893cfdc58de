/*
 * Converts each line or record to whole cents before adding, so totals are integer sums of the
 * converted parts; a cart or list that is not an array gives 0.
 */
#include "ui/backoffice/reports/bill_sums.h"

#include "ui/common/money.h"

namespace vendrika::report {

std::int64_t lineSaleCents(const Json& line) { return toCents(num(line, "orderQuantity") * num(line, "sellingPrice")); }

std::int64_t billSaleCents(const Json& bill) {
  std::int64_t cents = 0;
  if (const Json& cart = field(bill, "cart"); cart.is_array())
    for (const Json& line : cart) cents += lineSaleCents(line);
  return cents;
}

std::int64_t amountCents(const Json& records) {
  std::int64_t cents = 0;
  if (records.is_array())
    for (const Json& record : records) cents += toCents(num(record, "amount"));
  return cents;
}

}  // namespace vendrika::report
