#pragma once
// Folding a client's old transactions. A client's `transactions` list only grows (every debt and
// repayment is appended), so once it is long its oldest entries are replaced by one "Balance
// brought forward" entry that carries their net amount: the client's balance stays the same to
// the cent while the client document stays small.
#include "ui/common/record.h"

#include <cstddef>
#include <optional>

namespace vendrika::service {

inline constexpr const char* kBalanceBroughtForwardText = "Balance brought forward";

struct ClientFoldLimits {
  std::size_t threshold = 500;  // a list folds only when it holds more entries than this
  std::size_t kept = 200;       // the newest entries that stay as they are
};

// The client's transactions after folding, oldest first: one entry {type "Debt" or "Pay" by the
// sign of the folded entries' net amount, amount its magnitude, time of the newest folded entry,
// description "Balance brought forward"} (none when they net to zero), then the newest
// `limits.kept` entries. Nothing when the list holds no more than `limits.threshold` entries.
std::optional<Json> foldClientTransactions(const Json& client, const ClientFoldLimits& limits);

}  // namespace vendrika::service
