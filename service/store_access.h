#pragma once
// Who may act on a store: its members are the e-mails of the `admins` list of its store-admins
// document; its owner is the member whose admin record has `owner` true. Anyone may register an
// account under any address, so a member invited by address acts only once the account has
// verified it; the member who created the store (whose admin record names itself as creator)
// acts from the start.
#include "service/service_call.h"

#include <string>
#include <string_view>

namespace vendrika::service {

inline constexpr const char* kStores = "stores";
inline constexpr const char* kStoresAdmins = "storesAdmins";

// The store-admins document of the store when the caller is a member; 403 otherwise (an unknown
// store is refused the same way, so ids cannot be probed), and for an invited member whose
// address is not verified.
Json memberStore(const StoreServiceContext& context, const std::string& storeId, const Caller& caller);
// The same for the owner alone.
Json ownedStore(const StoreServiceContext& context, const std::string& storeId, const Caller& caller);

// The admin record of `adminsDetails` whose `details.email` is `email` (any letter case).
const Json* findAdmin(const Json& storeAdmins, std::string_view email);
bool isOwner(const Json& storeAdmins, std::string_view email);
// Whether `email` is in the store's `admins` list (any letter case).
bool isMember(const Json& storeAdmins, std::string_view email);

}  // namespace vendrika::service
