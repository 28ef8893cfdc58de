#pragma once
// The activity log: the entry form (`theLog` of a log document, and the entries kept in the
// `logs` lists of bills and clients), and the one writer of log documents. Each log document is
// added once to the log collection of the current mode and never changed.
#include "ui/catalogue/acting_context.h"
#include "ui/cloud/document_store.h"
#include "ui/common/record.h"

#include <cstdint>
#include <string>

namespace vendrika {

// `action` and `details` texts, when it was done, the acting admin's e-mail and the weight
// (`logStatusCode`; above 4 shows as a warning).
Json logEntry(std::string action, std::string details, std::int64_t time, std::string adminEmail, int logStatusCode);

// The kinds of log documents, each returning the new document's id. `data` is a copy of the
// record concerned at the time of the action.

// A stock count, added to the batch that adjusts the stock.
std::string logAdjustedStock(cloud::WriteBatch& batch, const ActingContext& context, const std::string& itemName,
                             double counted, double previous, const Json& stockEntry);

// The logs of bill actions are added to the batch that makes the action, so that an action and
// its log are written together or not at all.
std::string logDeletedSavedItem(cloud::WriteBatch& batch, const ActingContext& context, double quantity,
                                const std::string& itemName, const std::string& invoiceNumber, double lineTotal,
                                const std::string& reason, const Json& billWithoutLine);
std::string logAddedUniqueItem(cloud::WriteBatch& batch, const ActingContext& context, const std::string& itemName);
std::string logTransferredTableOwnership(cloud::WriteBatch& batch, const ActingContext& context,
                                         const std::string& previousOwner, const std::string& newOwner,
                                         const Json& billWithNewOwner);
std::string logArchivedUnsettledBill(cloud::WriteBatch& batch, const ActingContext& context,
                                     const std::string& invoiceNumber, const std::string& newInvoiceNumber);

// A client paying back what they owe, added to the batch that records the payment; `client` is
// the client's record with its `id`, `total` the sum paid.
std::string logClientPayment(cloud::WriteBatch& batch, const ActingContext& context, const Json& client, double total);

// The logs of member changes, added to the batch that makes the change. `member` is the member's
// record as it is after a rights change, or as it was before a removal.
std::string logChangedMemberRights(cloud::WriteBatch& batch, const ActingContext& context, const Json& member,
                                   const std::string& changes);
std::string logRemovedMember(cloud::WriteBatch& batch, const ActingContext& context, const Json& member);
// A member refused on a shared device after too many wrong PINs; `member` is the device user
// (its PIN hashes are left out of the log).
std::string logPinLockout(cloud::DocumentStore& store, const ActingContext& context, const Json& member);

// The log document of a deleted bill ("Deleted unsettled bill"), which its trash copy carries
// as well: `archived`, `active`, `billID`, `storeID`, `archivedData` of the action "Delete",
// `theLog`.
Json deletedBillRecord(const ActingContext& context, const std::string& reason, const std::string& billId);
// Adds a log document built here to the batch; returns its id.
std::string addLogDocument(cloud::WriteBatch& batch, const ActingContext& context, Json log);

}  // namespace vendrika
