#include "service/add_store.h"

#include "service/store_access.h"
#include "ui/common/store_handle.h"
#include "ui/common/store_name.h"

#include <algorithm>
#include <cctype>

namespace vendrika::service {

namespace {

constexpr const char* kRights[] = {"sale",       "receivePayments", "addStock",   "countStock",
                                   "manageItems", "manageUsers",     "supervisor", "readReports"};

// The creator is the store's first member: number 0, its owner, with every right.
Json owningMember(const Caller& caller, int64_t now) {
  Json roles = Json::object();
  for (const char* right : kRights) roles[right] = true;
  return Json{{"id", 0},
              {"owner", true},
              {"details", {{"email", caller.email}}},
              {"roles", roles},
              {"creator", {{"email", caller.email}, {"date", now}, {"activity", "addUser()"}}}};
}

}  // namespace

http::HttpResponse addStore(StoreServiceContext& context, const ServiceCall& call) {
  const Json& form = objectField(call.body, "store");
  const std::string& storeName = textField(form, "storeName", util::kMaxStoreNameLength);
  const std::string& userName = textField(form, "userName");
  if (!util::isValidHandle(userName)) throw ServiceError(400, "Invalid User Name");
  if (field(form, "termsAndConditions") != true)
    throw ServiceError(400, "You must agree to the terms and conditions");

  const std::string handle = lowerCase(userName);
  const int64_t now = context.clock();
  // The handle's claim, the store and its members are made in one transaction: a failure or a
  // crash part way leaves the handle free and no store without members, so asking again works.
  cloud::WriteBatch creation;
  const std::string storeId = creation.add(kStores, Json{{"name", storeName}, {"userName", handle}});
  creation.create(kStoreHandles, handle, Json{{"uid", call.caller.uid}, {"time", now}, {"storeID", storeId}});
  creation.set(kStoresAdmins, storeId,
               Json{{"name", storeName},
                    {"admins", Json::array({call.caller.email})},
                    {"adminsDetails", Json::array({owningMember(call.caller, now)})},
                    // A new shop takes cash from its first sale; the owner turns it off if not.
                    {"allowCash", true}});
  if (!context.store.commit(creation)) throw ServiceError(409, "username " + userName + " already taken");
  return http::HttpResponse::json(200, Json{{"storeID", storeId}, {"userName", handle}});
}

}  // namespace vendrika::service
