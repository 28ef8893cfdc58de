/*
 * Builds account records and changes the stored list through set operations, holding no copy of
 * its own, so the store's current document decides each outcome.
 */
#include "ui/settings/payment_accounts.h"

namespace vendrika {

namespace {
constexpr const char* kStoresAdmins = "storesAdmins";
}

Json newPaymentAccount(const std::string& name, const std::string& number, const Json& creator, const Json& bBF,
                       std::int64_t time) {
  return Json{{"name", name}, {"number", number}, {"creator", creator}, {"bBF", bBF}, {"time", time}};
}

bool addPaymentAccount(cloud::DocumentStore& store, const std::string& storeId, const Json& account) {
  return store.modify(kStoresAdmins, storeId, [&account](const Json& current) -> std::vector<cloud::FieldChange> {
    const Json& accounts = field(current, "accounts");
    // A missing or non-array list counts as empty. With 4 accounts stored a fifth goes in; with 5,
    // the empty change list leaves the document alone.
    if (accounts.is_array() && accounts.size() >= kMaxPaymentAccounts) return {};
    return {cloud::FieldChange::arrayUnion("accounts", Json::array({account}))};
  });
}

void removePaymentAccount(cloud::DocumentStore& store, const std::string& storeId, const Json& account) {
  store.update(kStoresAdmins, storeId, {cloud::FieldChange::arrayRemove("accounts", Json::array({account}))});
}

}  // namespace vendrika
