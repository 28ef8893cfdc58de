#pragma once
// Combining open bills into one and splitting a bill: the preview the dialogs show and the
// atomic writes of their confirm. Lines merge only when they are the same order
// (line_merging.h). Refusals carry the alert texts of the dialogs.
#include "ui/catalogue/acting_context.h"
#include "ui/catalogue/alert_text.h"
#include "ui/cloud/document_store.h"
#include "ui/common/record.h"
#include "ui/common/record_list.h"

#include <optional>
#include <vector>

namespace vendrika {

struct CombinePreview {
  std::optional<AlertText> refusal;
  Json newBill;  // the combined bill as it would be saved (combined_bills.h), not yet stored
};

// The combined bill of the ticked bills (`genCombinedBills`), each found among `openBills` by its
// invoice number. Refused for fewer than two bills, for a bill no longer open, and, unless the
// acting admin is a supervisor, for a bill another admin owns.
CombinePreview genCombinedBills(const ActingContext& context, const std::vector<Json>& tickedBills,
                                const RecordList& openBills);

struct CombineResult {
  std::optional<AlertText> refusal;  // nothing written
  Json bill;                         // the combined bill as saved, with its `id`
};

// Saves the combined bill of the ticked bills as they are stored now (`saveCombinedBills`), with
// the checks of genCombinedBills: in one batch the combined bill is added, the ticked bills are
// removed and each logs "Archived unsettled bill". No bill is made for the acting admin: one who
// owns none of the ticked bills gets theirs when they confirm lines to the combined bill.
CombineResult saveCombinedBills(cloud::DocumentStore& store, const ActingContext& context,
                                const std::vector<Json>& tickedBills);

// " Compress Bill ": stores the open bill compressed (compressBill of its stored lines), so that
// the lines the device then shows are the stored ones that deleting a line or marking a captain
// order names. Nothing is written when the bill is no longer open or nothing merges.
void storeCompressedBill(cloud::DocumentStore& store, const ActingContext& context, const Json& bill);

// Why the bill cannot be split (`genSplitBIll`), or none: a plain bill of one line of at most one
// unit, or a combined bill that splitBackRefusal refuses.
std::optional<AlertText> genSplitBIll(const Json& bill);

struct SplitPreview {
  std::optional<AlertText> refusal;
  Json remaining;  // the bill with what stays on it
  Json newBill;    // a new bill of the acting admin with what moves, not yet stored
};

// Splits a plain bill (`splitBills`): `quantities[i]` of cart line i moves to a new bill (missing
// entries move nothing), the rest stays; each side is compressed. A quantity may be fractional;
// the two bills together keep every line's quantity, and so the bill's total. Refused when a
// quantity is below 0 or above its line's, when nothing moves and when everything would.
SplitPreview splitBills(const ActingContext& context, const Json& bill, const std::vector<double>& quantities);

struct SplitResult {
  std::optional<AlertText> refusal;  // nothing written
  std::vector<Json> bills;           // the bills as saved, with their ids
};

// Confirms the split (`confirmSplit`) on the bill as stored now, for its owner or a supervisor.
// A plain bill is split as splitBills says, provided its lines are still those the quantities were
// chosen on: the new bill is added, then the old one keeps what stays, in one batch. A combined
// bill is split back (`quantities` unused): each of its bills is stored again under its own id,
// a bill of an admin who joined later is added as a new bill, and the combined bill is removed.
SplitResult confirmSplit(cloud::DocumentStore& store, const ActingContext& context, const Json& bill,
                         const std::vector<double>& quantities);

}  // namespace vendrika
