#include "service/client_fold.h"

#include "ui/catalogue/item.h"
#include "ui/common/money.h"
#include "ui/sales/clients.h"

#include <algorithm>

namespace vendrika::service {

std::optional<Json> foldClientTransactions(const Json& client, const ClientFoldLimits& limits) {
  const Json& entries = listField(client, "transactions");
  if (entries.size() <= limits.threshold || entries.size() <= limits.kept) return std::nullopt;
  const auto firstKept = entries.end() - static_cast<std::ptrdiff_t>(limits.kept);

  const Json folded(entries.begin(), firstKept);
  // The balance rule itself, so that the folded entry stands for exactly what it replaces.
  const std::int64_t cents = toCents(clientBalance(Json{{"transactions", folded}}));
  double newest = 0;
  for (const Json& entry : folded) newest = std::max(newest, num(entry, "time"));

  Json result = Json::array();
  if (cents != 0)
    result.push_back(Json{{"type", cents > 0 ? "Debt" : "Pay"},
                          {"amount", number(fromCents(cents > 0 ? cents : -cents))},
                          {"time", number(newest)},
                          {"description", kBalanceBroughtForwardText}});
  result.insert(result.end(), firstKept, entries.end());
  return result;
}

}  // namespace vendrika::service
