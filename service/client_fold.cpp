/*
 * Splits a client's transactions at the cutoff, nets the old part with clientBalance and puts one
 * entry in its place ahead of the recent ones. The client passed in is not changed; storing the
 * result is up to the caller.
 */
#include "service/client_fold.h"

#include "ui/catalogue/item.h"
#include "ui/common/money.h"
#include "ui/sales/clients.h"

#include <algorithm>

namespace vendrika::service {

std::optional<Json> foldClientTransactions(const Json& client, int64_t cutoffMs) {
  Json folded = Json::array(), recent = Json::array();
  for (const Json& entry : listField(client, "transactions"))
    (num(entry, "time") < static_cast<double>(cutoffMs) ? folded : recent).push_back(entry);
  // A lone brought-forward entry would only be replaced by its equal. With another old entry
  // beside it, both are folded into a new one.
  if (folded.empty() || (folded.size() == 1 && text(folded[0], "description") == kBalanceBroughtForwardText))
    return std::nullopt;

  // The balance rule itself, so that the folded entry stands for exactly what it replaces.
  const std::int64_t cents = toCents(clientBalance(Json{{"transactions", folded}}));
  double newest = 0;
  for (const Json& entry : folded) newest = std::max(newest, num(entry, "time"));

  Json result = Json::array();
  // The sign moves into the type: a net of -1250 cents becomes a "Pay" of 1250 cents' worth.
  if (cents != 0)
    result.push_back(Json{{"type", cents > 0 ? "Debt" : "Pay"},
                          {"amount", number(fromCents(cents > 0 ? cents : -cents))},
                          {"time", number(newest)},
                          {"description", kBalanceBroughtForwardText}});
  result.insert(result.end(), recent.begin(), recent.end());
  return result;
}

}  // namespace vendrika::service
