#pragma once
// Folding a client's old transactions. A client's `transactions` list only grows (every debt and
// repayment is appended), so its entries older than the retention window are replaced by one
// "Balance brought forward" entry that carries their net amount: the client's balance stays the
// same to the cent and the recent transactions stay as they are, while the client document stays
// small.
#include "ui/common/record.h"

#include <cstdint>
#include <optional>

namespace vendrika::service {

inline constexpr const char* kBalanceBroughtForwardText = "Balance brought forward";

// The client's transactions after folding those older than `cutoffMs` (an entry without a time
// counts as old), oldest first: one entry {type "Debt" or "Pay" by the sign of the folded
// entries' net amount, amount its magnitude, time of the newest folded entry, description
// "Balance brought forward"} (none when they net to zero), then the recent entries in stored
// order. Nothing when the old part is nothing, or only an earlier brought-forward entry.
std::optional<Json> foldClientTransactions(const Json& client, int64_t cutoffMs);

}  // namespace vendrika::service
