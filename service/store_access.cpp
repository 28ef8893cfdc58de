#include "service/store_access.h"

namespace vendrika::service {

namespace {

bool isMember(const Json& storeAdmins, const std::string& email) {
  const Json& admins = field(storeAdmins, "admins");
  if (!admins.is_array()) return false;
  for (const Json& address : admins)
    if (address.is_string() && lowerCase(address.get_ref<const std::string&>()) == email) return true;
  return false;
}

}  // namespace

Json memberStore(const StoreServiceContext& context, const std::string& storeId, const Caller& caller) {
  const cloud::Document document = context.store.get(kStoresAdmins, storeId);
  if (!document.exists || !isMember(document.data(), caller.email))
    throw ServiceError(403, "You are not a member of this store");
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
