#include "ui/catalogue/item_details.h"

#include "ui/catalogue/folders.h"
#include "ui/catalogue/item.h"
#include "ui/common/sorting.h"

namespace vendrika {

Json createTrans(const Json& item) {
  Json transactions = Json::array();
  for (const Json& sale : saleEntries(item)) transactions.push_back(sale);
  for (const Json& stock : stockEntries(item)) transactions.push_back(stock);
  return transactions;
}

void addItemDetails(Json& item, const Reservations& reserved) {
  const double held = temStock(item, reserved);
  if (tracksStock(item)) {
    const double current = calcStocks(item) - held;
    item["currentStock"] = number(current);
    item["stockColor"] = stockColor(item, current);
  }
  item["openBills"] = number(held);
  item["totalSold"] = number(calcSales(item));
  item["readableFolderName"] = readableFolderName(text(item, "folder"));
  // Newest first; entries of equal time keep list order (sales before stock entries).
  Json transactions = createTrans(item);
  item["itemsTransactions"] = std::move(util::sortArrayMarks(transactions, "time", true));
}

}  // namespace vendrika
