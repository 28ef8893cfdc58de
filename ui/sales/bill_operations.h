#pragma once
// The bill panel's writes: confirming the pending order to a bill, deleting a confirmed line or
// the whole bill, giving the bill to another owner, and marking lines printed on a captain order.
//
// Each is one atomic batch made from the bill as stored now (stored_batch.h), so a change never
// drops lines another device confirmed meanwhile and a failure leaves nothing half-written: the
// bill, the linked stock it draws or gives back and its log documents are written together or
// not at all. Each returns the refusal to show (nothing written) or throws cloud::StoreError
// (nothing written); the page shows either and keeps its state.
#include "ui/catalogue/acting_context.h"
#include "ui/catalogue/alert_text.h"
#include "ui/catalogue/catalogue.h"
#include "ui/cloud/document_store.h"
#include "ui/common/record.h"
#include "ui/common/record_list.h"

#include <cstddef>
#include <optional>
#include <string>

namespace vendrika {

struct ConfirmResult {
  std::optional<AlertText> refusal;  // why nothing was written
  Json bill;                         // the bill as saved, with its `id`
};

// The refusal a member gets for adding lines to a bill another member serves (`adminTest`):
// a supervisor is pointed to the table settings, anyone else to a supervisor.
AlertText notTheTableOwner(const ActingContext& member);

// Confirms the pending order to the bill (`confirmOrder`). Each pending line is saved as a
// confirmedLine, with the unit cost it was accepted with, after the bill's lines; a combined
// bill's acting admin gets the lines in `combinedBills` as well. A bill without `id` is a new
// bill: it is added as a new document under a reference it claims (the next free second's when
// another bill of the store holds its own). In the same batch, each ad-hoc line logs "Added an
// unique item" and the linked stock of every line is drawn. Once written the pending order is
// emptied; on a refusal or a failure it stays as it was.
// Refused, as stored now: a member without the right to sell (or, for an ad-hoc line, who is no
// supervisor); a bill another member serves; a
// bill settled or deleted; an order (or what it draws) beyond the stock of a tracked item; a line
// whose links reach beyond the bounds of an order's links (item_links.h), which is not walked, or
// lines that draw on more linked items together than one order may. A
// bill combined into another meanwhile takes the order there when the member served it.
// `catalogue` reserves the store's open bills and every pending line of the session, this
// order's included.
ConfirmResult confirmOrder(cloud::DocumentStore& store, const ActingContext& context, const Json& bill,
                           Json& unsavedItems, const Catalogue& catalogue);

// Deletes one confirmed line of an open bill (`deleteItemFromCart`, supervisors): the stored line
// equal to `line` leaves the cart, the bill's `logs` records it with the reason, the log document
// "Deleted Saved Item " is written, and the linked stock the line drew is given back. A reason of
// blanks only is refused like an empty one.
std::optional<AlertText> deleteItemFromCart(cloud::DocumentStore& store, const ActingContext& context,
                                            const Json& bill, const Json& line, const std::string& reason,
                                            const Catalogue& catalogue);

// Deletes the whole bill (`archiveBill`, action "Delete"): supervisors delete open bills, and only
// an owner who is a supervisor deletes a settled one. The bill goes to the trash collection
// merged with its log record, the bill document is removed and the log "Deleted unsettled bill"
// written. An open bill gives back the linked stock its lines drew; a settled bill keeps its sale,
// so its stock stays drawn.
std::optional<AlertText> archiveBill(cloud::DocumentStore& store, const ActingContext& context, const Json& bill,
                                     const std::string& reason, const Catalogue& catalogue);

// Gives the open bill to another admin of the store (`transferOwnership`, supervisors): the
// admin record chosen (`details.email`, `details.displayName`) becomes `tableOwner` and
// `tableOwnerName`, the bill's `logs` records it, and the log "Transferred table Ownership" keeps
// the bill as changed. Choosing the present owner changes nothing.
std::optional<AlertText> transferOwnership(cloud::DocumentStore& store, const ActingContext& context, const Json& bill,
                                           const Json& newOwner);

// The bill panel's "Client Name:" and "Table no.:" (`updateBill`).
enum class BillDetail { clientName, tableNo };

// Writes the detail to the stored open bill, for a member who handles it; an empty value or
// one the bill already holds writes nothing.
std::optional<AlertText> updateBill(cloud::DocumentStore& store, const ActingContext& context, const std::string& billId,
                                    BillDetail detail, const std::string& value);

// Marks the lines just printed on a captain order (`cOPrinted`): for each ticked line (`printCO`,
// as the device shows it) the first stored line equal to it, apart from the two captain-order
// marks, and not yet printed gets `printCO` and `cOPrinted`. Returns how many were marked; a bill
// that is gone marks none.
std::size_t markCOPrinted(cloud::DocumentStore& store, const ActingContext& context, const Json& bill,
                          const Json& tickedLines);

}  // namespace vendrika
