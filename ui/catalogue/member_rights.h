#pragma once
// The acting member's rights as the store holds them at the write. A device shows what its copy
// of the members said when it drew; a right taken away (or a member removed) on another device
// counts at once here, and the batch commits only while the members stay as read.
#include "ui/catalogue/acting_context.h"
#include "ui/catalogue/alert_text.h"
#include "ui/catalogue/stored_batch.h"
#include "ui/cloud/document_store.h"

#include <optional>
#include <string>
#include <string_view>

namespace vendrika {

// The rights of `roles`, by the names the store keeps.
namespace right {
inline constexpr std::string_view sale = "sale";
inline constexpr std::string_view receivePayments = "receivePayments";
inline constexpr std::string_view addStock = "addStock";
inline constexpr std::string_view countStock = "countStock";
inline constexpr std::string_view manageItems = "manageItems";
inline constexpr std::string_view manageUsers = "manageUsers";
inline constexpr std::string_view supervisor = "supervisor";
inline constexpr std::string_view readReports = "readReports";
}  // namespace right

// The admin record of the store-admins document whose `details.email` is `email` (any letter
// case), or nullptr.
const Json* memberRecord(const Json& storeAdmins, std::string_view email);

// Whether the account of `email` acts for the store whose store-admins document this is: the
// member who created the store (its admin record names itself as creator) from the start, a
// member invited by address once the account verified it. Anyone may register an account under
// any address, so an invitation alone proves nothing.
bool actsForStore(const Json& storeAdmins, std::string_view email, bool addressVerified);

// The refusal of a write the acting member may not make.
extern const AlertText kNoPermission;

// The acting member as stored now (their record of `adminsDetails`, found by e-mail), or
// nullopt when the store no longer counts them among its members. The batch requires the
// store's members unchanged.
std::optional<ActingContext> storedMember(StoredBatch& stored, const ActingContext& context);

// kNoPermission unless the acting member, as stored now, holds `right` (the owner holds all).
std::optional<AlertText> requireRight(StoredBatch& stored, const ActingContext& context, std::string_view right);
// The same for a write that is not a batch.
std::optional<AlertText> requireRight(cloud::DocumentStore& store, const ActingContext& context, std::string_view right);

// Builds and commits the batch as commitStored does (`what` names what kept changing), while the
// acting member, as stored now, holds `right`: kNoPermission, with nothing written, otherwise.
std::optional<AlertText> commitWithRight(cloud::DocumentStore& store, const ActingContext& context, std::string_view right,
                                         std::string_view what, const StoredBatchBuilder& build);

// kNoPermission unless the acting member, as stored now, may handle the bill: a supervisor,
// the owner of the store, or the member who serves it (`tableOwner`).
std::optional<AlertText> requireBillHandler(StoredBatch& stored, const ActingContext& context, const Json& bill);

}  // namespace vendrika
