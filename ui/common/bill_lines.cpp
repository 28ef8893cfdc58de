#include "ui/common/bill_lines.h"

#include <cmath>

namespace vendrika::util {

double total(const Json& bill) {
  double sum = 0;
  const Json& cart = field(bill, "cart");
  if (!cart.is_array()) return 0;
  for (const Json& line : cart) sum += num(line, "orderQuantity") * num(line, "sellingPrice");
  return sum;
}

Json flattenBIll(Json bill) {
  if (!bill.is_object()) return bill;
  Json units = Json::array();
  const Json& cart = field(bill, "cart");
  if (cart.is_array()) {
    for (const Json& line : cart) {
      // One copy for every whole number from 0 below the quantity; a quantity that is not a
      // finite number gives none rather than an endless list.
      const double quantity = num(line, "orderQuantity");
      const double copies = std::isfinite(quantity) && quantity > 0 ? std::ceil(quantity) : 0;
      for (double i = 0; i < copies; ++i) {
        Json unit = line;
        unit["orderQuantity"] = 1;
        units.push_back(std::move(unit));
      }
    }
  }
  bill["cart"] = std::move(units);
  return bill;
}

}  // namespace vendrika::util
