#include "ui/catalogue/item_details.h"

#include "ui/catalogue/folders.h"
#include "ui/catalogue/item.h"
#include "ui/common/sorting.h"

namespace vendrika {

namespace {
// Room for `extra` more fields. The field list is a vector of pairs with constant keys, which
// copies its elements when it grows by itself; for an item that would copy its whole history, so
// the values are moved over by hand instead.
void makeRoom(Json& record, std::size_t extra) {
  auto& fields = record.get_ref<Json::object_t&>();
  if (fields.capacity() >= fields.size() + extra) return;
  Json::object_t grown;
  grown.reserve(fields.size() + extra);
  for (auto& [name, value] : fields) grown.emplace_back(name, std::move(value));
  fields.swap(grown);
}
}  // namespace

Json createTrans(const Json& item) {
  Json transactions = Json::array();
  for (const Json& sale : saleEntries(item)) transactions.push_back(sale);
  for (const Json& stock : stockEntries(item)) transactions.push_back(stock);
  return transactions;
}

void addItemFigures(Json& item, const Reservations& reserved) {
  makeRoom(item, kItemDerivedFields);
  const double held = temStock(item, reserved);
  const double sold = calcSales(item);
  if (tracksStock(item)) {
    const double current = stockReceived(item) - sold - held;
    item["currentStock"] = number(current);
    item["stockColor"] = stockColor(item, current);
  }
  item["openBills"] = number(held);
  item["totalSold"] = number(sold);
  item["readableFolderName"] = readableFolderName(text(item, "folder"));
}

void addItemDetails(Json& item, const Reservations& reserved) {
  addItemFigures(item, reserved);
  // Newest first; entries of equal time keep list order (sales before stock entries).
  Json transactions = createTrans(item);
  item["itemsTransactions"] = std::move(util::sortArrayMarks(transactions, "time", true));
}

void removeItemDetails(Json& item) {
  if (!item.is_object()) return;
  for (const char* derived : {"currentStock", "stockColor", "openBills", "totalSold", "readableFolderName", "itemsTransactions"})
    item.erase(derived);
}

}  // namespace vendrika
