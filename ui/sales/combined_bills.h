#pragma once
// A combined bill (`isCombined`) keeps the bills it was made of in `combinedBills`, so that it
// can be split back into them. These rules build it and keep that list true to the bill as lines
// are confirmed to it or deleted from it.
#include "ui/catalogue/acting_context.h"
#include "ui/catalogue/alert_text.h"
#include "ui/common/record.h"

#include <optional>
#include <vector>

namespace vendrika {

// The bill the acting admin makes now of the given open bills (each as stored, with its `id`):
// their lines merged (compressBill); their payments and debits carried over, so that a table
// that paid part is not charged again; their client names and table numbers, each distinct one
// once, joined by ", "; `isCombined`; and in `combinedBills` the bills themselves, except that a
// bill that is itself combined gives its own bills instead.
Json combinedBill(const ActingContext& context, const std::vector<Json>& sources);

// `combinedBills` after lines were confirmed to the combined bill: the acting admin's own bill in
// it takes them, or, when it holds none, a new bill of the acting admin holding them joins it.
Json withConfirmedLines(const ActingContext& context, Json combinedBills, const Json& lines);

// `combinedBills` after a line was deleted from the combined bill: the line's quantity is taken
// off the same order (sameOrder) in its bills, first come first, so that splitting the bill back
// does not bring the deleted line back.
Json withoutDeletedLine(Json combinedBills, const Json& line);

// Why the combined bill cannot be split back into its bills, or none: payments or debits were
// recorded on it after it was combined, and its bills' copies do not hold them.
std::optional<AlertText> splitBackRefusal(const Json& combined);

}  // namespace vendrika
