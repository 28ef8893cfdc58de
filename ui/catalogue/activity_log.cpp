/*
 * Builds the documents of the activity log and queues them for writing. The functions for single
 * actions supply only the wording, the weight and the attached fields; one shared builder adds
 * store, time and admin, fixes the field order and strips empty values. The result normally joins
 * the caller's batch, so it is stored with the action it describes. Two functions differ: the
 * record of a deleted bill is returned for the caller to add, and a PIN lockout goes straight to
 * the store.
 */
#include "ui/catalogue/activity_log.h"

#include "ui/common/record_cleaning.h"

namespace vendrika {

namespace {
// Every log document has this shape; `fields` adds respondedTo, data, billID or archivedData.
Json logDocument(const ActingContext& context, std::string action, std::string details, int code,
                 const Json& fields = Json::object()) {
  // Field order as the stock and bill actions have always written it.
  Json log = {{"archived", true}, {"active", false}};
  // This list sets the order whatever order `fields` has, and it also acts as a filter: a key that
  // is not named here is silently left out of the log. A new kind of attachment must be added here
  // first.
  for (const char* name : {"respondedTo", "billID", "storeID", "archivedData", "data"}) {
    if (std::string_view(name) == "storeID") log["storeID"] = context.storeId;
    else if (fields.contains(name)) log[name] = fields[name];
  }
  log["theLog"] = logEntry(std::move(action), std::move(details), context.now(), context.adminEmail(), code);
  // The cleaning runs last so that it covers the attached fields and `theLog` as well.
  return util::removeEmptyInObj(log);
}

// Reads the clock itself, apart from the reading made for `theLog`, so the two times in one
// document can differ slightly. Do not match them for equality.
Json archivedData(const ActingContext& context, const std::string& action, const std::string& reason) {
  return {{"date", context.now()}, {"action", action}, {"reason", reason}, {"by", context.adminEmail()}};
}
}  // namespace

Json logEntry(std::string action, std::string details, std::int64_t time, std::string adminEmail, int logStatusCode) {
  return {{"action", std::move(action)},
          {"details", std::move(details)},
          {"time", time},
          {"admin", std::move(adminEmail)},
          {"logStatusCode", logStatusCode}};
}

std::string logAdjustedStock(cloud::WriteBatch& batch, const ActingContext& context, const std::string& itemName,
                             double counted, double previous, const Json& stockEntry) {
  // The action and details are stored as text, odd spacing included. Rewording them makes new logs
  // differ from those already stored.
  return addLogDocument(batch, context,
                        logDocument(context, "Adjusted stock to march current status",
                                    "Adjusted stock of " + itemName + " to " + jsNumber(counted) + " from  " +
                                        jsNumber(previous) + "  ",
                                    6, {{"respondedTo", false}, {"data", stockEntry}}));
}

std::string logDeletedSavedItem(cloud::WriteBatch& batch, const ActingContext& context, double quantity,
                                const std::string& itemName, const std::string& invoiceNumber, double lineTotal,
                                const std::string& reason, const Json& billWithoutLine) {
  // The attached bill no longer has the line, so the details text is where the log keeps the
  // quantity, item, total and reason.
  return addLogDocument(batch, context,
                logDocument(context, "Deleted Saved Item ",
                            "Deleted " + jsNumber(quantity) + " " + itemName + " from invoice: " + invoiceNumber +
                                "  a total of " + jsNumber(lineTotal) + " Reason " + reason,
                            6, {{"respondedTo", false}, {"data", billWithoutLine}}));
}

std::string logAddedUniqueItem(cloud::WriteBatch& batch, const ActingContext& context, const std::string& itemName) {
  // No fields are passed, so this log has neither `respondedTo` nor `data`.
  return addLogDocument(batch, context, logDocument(context, "Added an unique item", " added " + itemName, 1));
}

// Only builds the document, so that the caller can use the same content for the log and for the
// trash copy. The reason is stored twice, as the details of the entry and inside `archivedData`.
Json deletedBillRecord(const ActingContext& context, const std::string& reason, const std::string& billId) {
  return logDocument(context, "Deleted unsettled bill", reason, 9,
                     {{"billID", billId}, {"archivedData", archivedData(context, "Delete", reason)}});
}

std::string addLogDocument(cloud::WriteBatch& batch, const ActingContext& context, Json log) {
  // The collection follows the mode, which keeps the logs of training out of the real ones.
  return batch.add(context.collection("logs"), std::move(log));
}

std::string logTransferredTableOwnership(cloud::WriteBatch& batch, const ActingContext& context,
                                         const std::string& previousOwner, const std::string& newOwner,
                                         const Json& billWithNewOwner) {
  return addLogDocument(batch, context,
                logDocument(context, "Transferred table Ownership", "from: " + previousOwner + " to " + newOwner, 1,
                            {{"respondedTo", false}, {"data", billWithNewOwner}}));
}

std::string logArchivedUnsettledBill(cloud::WriteBatch& batch, const ActingContext& context,
                                     const std::string& invoiceNumber, const std::string& newInvoiceNumber) {
  // One sentence serves as details and as archive reason: "A1" and "B2" give "A1 Billed combined
  // to B2".
  const std::string reason = invoiceNumber + " Billed combined to " + newInvoiceNumber;
  Json archived = archivedData(context, "Billed combined", reason);
  // Set only for combined bills; the archive data of a deleted bill has no `type`.
  archived["type"] = "bill";
  return addLogDocument(batch, context, logDocument(context, "Archived unsettled bill", reason, 1, {{"archivedData", archived}}));
}

std::string logClientPayment(cloud::WriteBatch& batch, const ActingContext& context, const Json& client, double total) {
  // Only these three fields are copied, so the rest of the client's record, such as its own list
  // of logs, is not repeated in every payment log.
  Json data = {{"id", field(client, "id")}, {"name", field(client, "name")}, {"phone", field(client, "phone")}};
  return addLogDocument(batch, context,
                        logDocument(context, "Received client payment",
                                    "Received " + jsNumber(total) + " from " + text(client, "name") + " (" +
                                        text(client, "phone") + ")",
                                    1, {{"respondedTo", false}, {"data", std::move(data)}}));
}

std::string logChangedMemberRights(cloud::WriteBatch& batch, const ActingContext& context, const Json& member,
                                   const std::string& changes) {
  // Weight 5 is just above the limit of 4, so a change of rights shows as a warning.
  return addLogDocument(batch, context,
                        logDocument(context, "Changed member rights",
                                    "Rights of " + text(field(member, "details"), "email") + ": " + changes, 5,
                                    {{"respondedTo", false}, {"data", member}}));
}

std::string logRemovedMember(cloud::WriteBatch& batch, const ActingContext& context, const Json& member) {
  // The e-mail is read from the record handed in, so that record must still have its `details`
  // when this is called.
  return addLogDocument(batch, context,
                        logDocument(context, "Removed member",
                                    text(field(member, "details"), "email") + " lost access to this store", 6,
                                    {{"respondedTo", false}, {"data", member}}));
}

std::string logPinLockout(cloud::DocumentStore& store, const ActingContext& context, const Json& member) {
  // The fields are picked by name instead of copying the member, which is what keeps the PIN
  // hashes out. Anything added here, or inside `details`, becomes readable in the log.
  Json data = {{"id", field(member, "id")}, {"details", field(member, "details")}, {"pinFailures", field(member, "pinFailures")}};
  // The 5 tries and 15 minutes in the message are plain text, so they must be edited along with
  // the limits they describe.
  return store.add(context.collection("logs"),
                   logDocument(context, "Locked out after wrong PINs",
                               text(field(member, "details"), "email") +
                                   " typed 5 wrong PINs and is refused on this device for 15 minutes",
                               6, {{"respondedTo", false}, {"data", std::move(data)}}));
}

}  // namespace vendrika
