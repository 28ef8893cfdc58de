#include "ui/sales/clients.h"

#include "ui/catalogue/item.h"
#include "ui/common/money.h"

namespace vendrika {

double clientBalance(const Json& client) {
  std::int64_t cents = 0;
  for (const Json& entry : listField(client, "transactions")) {
    const std::int64_t amount = toCents(num(entry, "amount"));
    cents += text(entry, "type") == "Pay" ? -amount : amount;
  }
  return fromCents(cents);
}

Json debtTransaction(double amount, std::int64_t time, const std::string& billId) {
  return Json{{"amount", number(amount)}, {"time", time}, {"description", "payed on credit"}, {"billId", billId},
              {"type", "Debt"}};
}

}  // namespace vendrika
