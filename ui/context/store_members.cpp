/*
 * Adds, changes and removes store members. Input typed by the user is checked first; then a
 * function passed to `commitStored` reads the store-admins document, finds the acting admin in it,
 * decides whether the change is allowed and puts the writes into the batch. Returning an alert
 * refuses the change, while `std::nullopt` accepts it, also when nothing needed writing. Member
 * pointers point into the JSON list they were looked up in, so they hold only while that list is
 * neither resized nor destroyed, and two of them are equal exactly when they mean the same record.
 */
#include "ui/context/store_members.h"

#include "ui/catalogue/activity_log.h"
#include "ui/catalogue/stored_batch.h"
#include "ui/common/input_checks.h"
#include "ui/common/phone_number.h"
#include "ui/common/plain_text.h"
#include "ui/common/record_cleaning.h"

#include <algorithm>

namespace vendrika {

namespace {

AlertText toast(std::string message) { return AlertText{"", "", std::move(message), {}}; }

AlertText failed(std::string message) { return AlertText{"😔", "Error saving user", std::move(message), {"OK"}}; }

const AlertText kNoPermission = failed("You don't have permission to manage members");
const AlertText kNotOwnRecord = failed("Members change only their own name, phone and photo");
const AlertText kNotMember = failed("This member is no longer in the store");

// Lower-cased so that addresses differing only in case count as the same member; whatever this is
// compared with must be lower case too.
std::string emailOf(const Json& member) { return util::lowerCase(text(field(member, "details"), "email")); }

// The type check comes first, so a record whose id is missing or stored as text matches no number,
// not even 0.
bool hasId(const Json& member, int id) {
  const Json& value = field(member, "id");
  return value.is_number() && num(value) == id;
}

// The member with `id` in the stored list, or null.
const Json* memberWithId(const Json& members, int id) {
  if (!members.is_array()) return nullptr;
  auto found = std::find_if(members.begin(), members.end(), [&](const Json& member) { return hasId(member, id); });
  return found == members.end() ? nullptr : &*found;
}

// A list that is missing or no array holds nothing, so a store without one passes the duplicate
// check.
bool listHolds(const Json& list, const auto& matches) {
  return list.is_array() && std::any_of(list.begin(), list.end(), matches);
}

// The acting admin's record as stored now: the one with its id and its e-mail. Rights are read
// from it, so a right revoked on another device counts at once.
const Json* actingMember(const Json& members, const ActingContext& context) {
  // Both id and e-mail must match: an id alone would accept a record that now carries another
  // address. Null means the acting admin has no standing in the store.
  const Json& id = field(context.admin, "id");
  if (!id.is_number()) return nullptr;
  const Json* member = memberWithId(members, static_cast<int>(num(id)));
  if (!member || emailOf(*member) != util::lowerCase(context.adminEmail())) return nullptr;
  return member;
}

// Accepts null, so callers can pass the result of `actingMember` straight in; an unknown admin
// manages nobody.
bool managesMembers(const Json* acting) {
  return acting && (flag(*acting, "owner") || flag(field(*acting, "roles"), "manageUsers"));
}

// `roles` with the known rights of `changes` set to their truth.
Json withRights(Json roles, const Json& changes) {
  if (!roles.is_object()) roles = Json::object();
  if (!changes.is_object()) return roles;
  // Goes through the known rights, not through `changes`, so an unknown name is dropped and a
  // right left out keeps its value. Over the defaults, {"sale": false, "other": true} turns `sale`
  // off and adds no `other`.
  for (const char* right : kMemberRights)
    if (changes.contains(right)) roles[right] = truthy(changes[right]);
  return roles;
}

// "granted x, y; revoked z" for the flags that differ between two `roles`.
std::string rightsChanges(const Json& before, const Json& after) {
  std::string granted, revoked;
  for (const char* right : kMemberRights) {
    const bool was = flag(before, right), is = flag(after, right);
    if (was == is) continue;
    std::string& list = is ? granted : revoked;
    list += (list.empty() ? "" : ", ") + std::string(right);
  }
  // Stays empty when no flag differs, which `updateMember` takes as nothing to log. With
  // `addStock` turned on and `sale` turned off it reads "granted addStock; revoked sale".
  std::string changes;
  if (!granted.empty()) changes = "granted " + granted;
  if (!revoked.empty()) changes += (changes.empty() ? "revoked " : "; revoked ") + revoked;
  return changes;
}

// The phone in its stored form, or the toast that refuses it.
std::optional<AlertText> checkPhone(const std::string& typed, std::string& normalised) {
  // Blank input gets its own message before the format is judged. `normalised` is written only on
  // success.
  if (util::trim(typed).empty()) return toast("Missing phone number!");
  auto phone = util::validatePhone(typed);
  if (!phone) return toast("Kindly enter phone correctly!");
  normalised = *phone;
  return std::nullopt;
}

// One above the larger of the counter and the ids in the list. Counter 9 with largest id 7 gives
// 10, so ids 8 and 9 of removed members are not reused; counter 4 with largest id 7 gives 8.
int nextMemberId(const Json& storeAdmins) {
  double largest = num(storeAdmins, "lastAdminId");
  for (const Json& member : field(storeAdmins, "adminsDetails"))
    if (field(member, "id").is_number()) largest = std::max(largest, num(member, "id"));
  return static_cast<int>(largest) + 1;
}

// Name and e-mail come from the context, the phone from the stored record, as that is where the
// members' phones are kept.
Json creatorOf(const ActingContext& context, const Json* acting) {
  return {{"displayName", context.adminName()},
          {"email", context.adminEmail()},
          {"phoneNumber", acting ? text(field(*acting, "details"), "phone") : ""},
          {"date", context.now()},
          {"activity", "addUser()"}};
}

}  // namespace

Json defaultMemberRoles() {
  return {{"manageItems", true}, {"manageUsers", false}, {"sale", true},        {"receivePayments", true},
          {"addStock", true},    {"countStock", true},   {"supervisor", false}, {"readReports", false}};
}

MemberAdded addMember(cloud::DocumentStore& store, const ActingContext& context, const NewMember& member) {
  MemberAdded result;
  const std::string name(util::trim(member.displayName));
  const std::string email = util::lowerCase(util::trim(member.email));
  if (name.empty()) return {toast("Enter user Name!"), nullptr};
  if (!util::validateEmail(email)) return {toast("Enter user Email Correctly!"), nullptr};
  std::string phone;
  if (auto refusal = checkPhone(member.phone, phone)) return {refusal, nullptr};

  result.refusal = commitStored(store, "member list", [&](StoredBatch& stored) -> std::optional<AlertText> {
    const cloud::Document current = stored.read(kStoresAdmins, context.storeId);
    if (!current.exists) throw cloud::StoreError("The store no longer exists");
    const Json& members = field(current.data(), "adminsDetails");
    const Json* acting = actingMember(members, context);
    if (!managesMembers(acting)) return kNoPermission;
    // Looks in both lists, since an address may stand in `admins` without a matching member
    // record, or the other way round.
    const bool taken = listHolds(members, [&](const Json& m) { return emailOf(m) == email; }) ||
                       listHolds(field(current.data(), "admins"),
                                 [&](const Json& address) { return util::lowerCase(text(address)) == email; });
    if (taken) return toast("Email already User!");

    const int id = nextMemberId(current.data());
    Json record = {{"id", id},
                   {"owner", false},
                   {"details", {{"displayName", name}, {"email", email}, {"phone", phone}, {"photo", ""}}},
                   {"roles", withRights(defaultMemberRoles(), member.roles)},
                   {"creator", creatorOf(context, acting)}};
    // The same cleaned record goes to the store and back to the caller, so the two cannot differ.
    result.member = util::removeEmptyInObj(record);
    // Appends to both arrays instead of writing them whole, leaving the other members' records
    // untouched.
    stored.batch.update(kStoresAdmins, context.storeId,
                        {cloud::FieldChange::arrayUnion("adminsDetails", Json::array({result.member})),
                         cloud::FieldChange::arrayUnion("admins", Json::array({email})),
                         cloud::FieldChange::set("lastAdminId", id)});
    return std::nullopt;
  });
  // Keeps refusal and member from both being set, so a caller cannot take a prepared record for a
  // stored one.
  if (result.refusal) result.member = nullptr;
  return result;
}

std::optional<AlertText> updateMember(cloud::DocumentStore& store, const ActingContext& context, int memberId,
                                      const MemberChange& change) {
  const bool changesDetails = change.displayName || change.phone || change.photo;
  std::string name, phone;
  if (change.displayName) {
    name = std::string(util::trim(*change.displayName));
    if (name.empty()) return toast("Enter user Name!");
  }
  if (change.phone)
    if (auto refusal = checkPhone(*change.phone, phone)) return refusal;

  return commitStored(store, "member list", [&](StoredBatch& stored) -> std::optional<AlertText> {
    const cloud::Document current = stored.read(kStoresAdmins, context.storeId);
    if (!current.exists) throw cloud::StoreError("The store no longer exists");
    // A copy, because the list is edited below. `acting` and `found` both point into it, which
    // lets the address comparison tell whether members edit their own record.
    Json members = field(current.data(), "adminsDetails");
    const Json* acting = actingMember(members, context);
    if (!acting) return kNoPermission;
    const Json* found = memberWithId(members, memberId);
    if (!found) return kNotMember;
    const bool own = found == acting;
    if (changesDetails && !own) return kNotOwnRecord;
    // Together with the check above, a change holding both details and roles is refused for
    // everyone: on another's record because of the details, on one's own because of the roles.
    if (change.roles && (own || flag(*found, "owner") || !managesMembers(acting))) return kNoPermission;

    // Edited apart from the list, so `*found` still holds the stored record for the comparison
    // below.
    Json member = *found;
    const Json rolesBefore = field(member, "roles");
    if (change.displayName) member["details"]["displayName"] = name;
    if (change.phone) member["details"]["phone"] = phone;
    if (change.photo) member["details"]["photo"] = *change.photo;
    if (change.roles) member["roles"] = withRights(rolesBefore, *change.roles);
    member = util::removeEmptyInObj(member);
    // A change that leaves the record as it was writes nothing and logs nothing.
    if (member == *found) return std::nullopt;

    // The pointer's distance from the first element is the index: the third record gives 2. From
    // here `*found` is the new record, so the old rights must come from `rolesBefore`.
    members[static_cast<std::size_t>(found - &members[0])] = member;
    stored.batch.update(kStoresAdmins, context.storeId, {cloud::FieldChange::set("adminsDetails", members)});
    const std::string rightsChanged = rightsChanges(rolesBefore, field(member, "roles"));
    if (!rightsChanged.empty()) logChangedMemberRights(stored.batch, context, member, rightsChanged);
    return std::nullopt;
  });
}

std::optional<AlertText> removeMember(cloud::DocumentStore& store, const ActingContext& context, int memberId) {
  return commitStored(store, "member list", [&](StoredBatch& stored) -> std::optional<AlertText> {
    const cloud::Document current = stored.read(kStoresAdmins, context.storeId);
    if (!current.exists) throw cloud::StoreError("The store no longer exists");
    Json members = field(current.data(), "adminsDetails");
    const Json* acting = actingMember(members, context);
    if (!managesMembers(acting)) return kNoPermission;
    const Json* found = memberWithId(members, memberId);
    if (!found) return kNotMember;
    if (found == acting || flag(*found, "owner")) return kNoPermission;

    // Copied before the erase, which shifts later records into this place; the e-mail and the log
    // entry still need the removed one.
    const Json removed = *found;
    // The counter keeps the removed id used, also in a store that had no counter yet.
    const int lastId = nextMemberId(current.data()) - 1;
    members.erase(members.begin() + (found - &members[0]));
    // Without a counter and with ids 1, 2 and 3, removing 3 stores 3 as `lastAdminId`, so the next
    // member gets 4.
    stored.batch.update(kStoresAdmins, context.storeId,
                        {cloud::FieldChange::set("adminsDetails", members),
                         cloud::FieldChange::arrayRemove("admins", Json::array({emailOf(removed)})),
                         cloud::FieldChange::set("lastAdminId", lastId)});
    // Joins the same batch, so the removal and its log entry are committed together.
    logRemovedMember(stored.batch, context, removed);
    return std::nullopt;
  });
}

}  // namespace vendrika
