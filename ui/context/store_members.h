#pragma once
// Changes to a store's members (`adminsDetails` and `admins` of `storesAdmins/{storeId}`): adding
// a member, changing one member's name, phone, photo or rights, and removing a member.
//
// Each change is one atomic batch made from the store-admins document as stored now
// (stored_batch.h): only the member concerned is replaced, so an edit made from an older copy
// never brings back what another device changed meanwhile (a member saving their profile cannot
// undo a right the owner just revoked). Who may act is read from the acting admin's stored
// record, not from the copy the page holds. Each returns the refusal to show (nothing written) or
// throws cloud::StoreError (nothing written).
//
// Rules: the owner and members with `manageUsers` add members, change other members' rights and
// remove them, but never the owner's record nor their own; every member changes their own name,
// phone and photo, and nobody else's. Rights changes and removals are logged.
#include "ui/catalogue/acting_context.h"
#include "ui/catalogue/alert_text.h"
#include "ui/cloud/document_store.h"
#include "ui/common/record.h"

#include <optional>
#include <string>

namespace vendrika {

// The collection of the store-admins documents; it has no training twin.
inline constexpr const char* kStoresAdmins = "storesAdmins";

// The eight rights of `roles`, in the order the member dialog lists them.
inline constexpr const char* kMemberRights[] = {"manageItems", "manageUsers", "sale",      "receivePayments",
                                                "addStock",    "countStock",  "supervisor", "readReports"};

// The rights a new member starts with.
Json defaultMemberRoles();

struct NewMember {
  std::string displayName;
  std::string email;             // kept in lower case
  std::string phone;             // as typed; stored normalised (phone_number.h)
  Json roles = Json::object();   // rights to set over the defaults; other names are ignored
};

struct MemberAdded {
  std::optional<AlertText> refusal;
  Json member;  // the record written, with its new `id`
};

// Adds the member with the next id of the store's counter `lastAdminId`, which only grows: an
// id is never given twice, also after its member was removed, because devices keep their users
// by id. A store without the counter starts it from its largest member id. The e-mail joins
// `admins` in the same batch. Refuses "Enter user Name!", "Enter user Email Correctly!",
// "Email already User!", "Missing phone number!" and "Kindly enter phone correctly!" (as the
// message of the AlertText).
MemberAdded addMember(cloud::DocumentStore& store, const ActingContext& context, const NewMember& member);

// One member's fields to change; what is unset stays as stored.
struct MemberChange {
  std::optional<std::string> displayName = std::nullopt;
  std::optional<std::string> phone = std::nullopt;  // as typed; stored normalised
  std::optional<std::string> photo = std::nullopt;  // download address
  std::optional<Json> roles = std::nullopt;  // rights to set; other names are ignored
};

// Changes the member with `memberId`: name, phone and photo only on the acting admin's own record,
// rights only on another member's. A rights change that changes a flag is logged ("Changed
// member rights").
std::optional<AlertText> updateMember(cloud::DocumentStore& store, const ActingContext& context, int memberId,
                                      const MemberChange& change);

// Removes the member with `memberId` from `adminsDetails` and its e-mail from `admins`, and logs
// "Removed member". The counter is brought up to the largest id first, so the removed member's
// id stays used in a store that had no counter yet.
std::optional<AlertText> removeMember(cloud::DocumentStore& store, const ActingContext& context, int memberId);

}  // namespace vendrika
