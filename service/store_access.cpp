#include "service/store_access.h"

#include "ui/cloud/accounts.h"

namespace vendrika::service {

namespace {

// The member who made the store: add-store writes its admin record with itself as creator.
bool isCreator(const Json& storeAdmins, std::string_view email) {
  const Json* admin = findAdmin(storeAdmins, email);
  return admin && lowerCase(text(field(*admin, "creator"), "email")) == lowerCase(email);
}

}  // namespace

bool isMember(const Json& storeAdmins, std::string_view email) {
  const Json& admins = field(storeAdmins, "admins");
  if (!admins.is_array()) return false;
  const std::string wanted = lowerCase(email);
  for (const Json& address : admins)
    if (address.is_string() && lowerCase(address.get_ref<const std::string&>()) == wanted) return true;
  return false;
}

Json memberStore(const StoreServiceContext& context, const std::string& storeId, const Caller& caller) {
  const cloud::Document document = context.store.get(kStoresAdmins, storeId);
  if (!document.exists || !isMember(document.data(), caller.email))
    throw ServiceError(403, "You are not a member of this store");
  if (!isCreator(document.data(), caller.email) && !cloud::isVerifiedAccount(context.store, caller.uid, caller.email))
    throw ServiceError(403, "Verify your email address to act for this store: follow the link mailed to you");
  return document.data();
}

Json ownedStore(const StoreServiceContext& context, const std::string& storeId, const Caller& caller) {
  Json storeAdmins = memberStore(context, storeId, caller);
  if (!isOwner(storeAdmins, caller.email)) throw ServiceError(403, "Only the store owner may do this");
  return storeAdmins;
}

const Json* findAdmin(const Json& storeAdmins, std::string_view email) {
  const Json& details = field(storeAdmins, "adminsDetails");
  if (!details.is_array()) return nullptr;
  const std::string wanted = lowerCase(email);
  if (wanted.empty()) return nullptr;
  for (const Json& admin : details)
    if (lowerCase(text(field(admin, "details"), "email")) == wanted) return &admin;
  return nullptr;
}

bool isOwner(const Json& storeAdmins, std::string_view email) {
  const Json* admin = findAdmin(storeAdmins, email);
  return admin && field(*admin, "owner") == true;
}

}  // namespace vendrika::service
