/*
 * Decides from a caller's e-mail address whether they may act on a store. Control runs from
 * ownedStore through memberStore, which loads the admin document, tests membership and then the
 * right to act; a refusal leaves as a ServiceError, while success returns the document. isOwner
 * looks only at the admin record and never consults the admins list, so ownedStore needs the
 * memberStore check first.
 */
#include "service/store_access.h"

#include "ui/catalogue/member_rights.h"
#include "ui/cloud/accounts.h"

namespace vendrika::service {

bool isMember(const Json& storeAdmins, std::string_view email) {
  const Json& admins = field(storeAdmins, "admins");
  if (!admins.is_array()) return false;
  const std::string wanted = lowerCase(email);
  // Entries that are not strings are skipped, so one malformed entry does not hide the members
  // after it.
  for (const Json& address : admins)
    if (address.is_string() && lowerCase(address.get_ref<const std::string&>()) == wanted) return true;
  return false;
}

Json memberStore(const StoreServiceContext& context, const std::string& storeId, const Caller& caller) {
  const cloud::Document document = context.store.get(kStoresAdmins, storeId);
  if (!document.exists || !isMember(document.data(), caller.email))
    throw ServiceError(403, "You are not a member of this store");
  if (!actsForStore(document.data(), caller.email, cloud::isVerifiedAccount(context.store, caller.uid, caller.email)))
    throw ServiceError(403, "Verify your email address to act for this store: follow the link mailed to you");
  return document.data();
}

Json ownedStore(const StoreServiceContext& context, const std::string& storeId, const Caller& caller) {
  Json storeAdmins = memberStore(context, storeId, caller);
  if (!isOwner(storeAdmins, caller.email)) throw ServiceError(403, "Only the store owner may do this");
  return storeAdmins;
}

const Json* findAdmin(const Json& storeAdmins, std::string_view email) { return memberRecord(storeAdmins, email); }

bool isOwner(const Json& storeAdmins, std::string_view email) {
  const Json* admin = findAdmin(storeAdmins, email);
  // Only the JSON boolean true counts: a missing record, or the text "true", gives false.
  return admin && field(*admin, "owner") == true;
}

}  // namespace vendrika::service
