#pragma once
// The store's payment accounts (`accounts` of the store-admins document): the accounts clients
// pay into besides cash. Accounts are added and removed whole, never edited, and other devices
// may add or remove at the same moment, so each change is made against the list as stored.
#include "ui/cloud/document_store.h"
#include "ui/common/record.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vendrika {

inline constexpr std::size_t kMaxPaymentAccounts = 5;

// A new account: `name`, `number`, `creator` (the acting admin's record), `bBF` (the starting
// balance, or null when none was given) and `time`.
Json newPaymentAccount(const std::string& name, const std::string& number, const Json& creator, const Json& bBF,
                       std::int64_t time);

// Adds the account with a set union, in one read-modify-write, so that devices adding at the
// same moment cannot pass kMaxPaymentAccounts between them. False, with nothing written, when
// the store already has that many. Throws cloud::StoreError.
bool addPaymentAccount(cloud::DocumentStore& store, const std::string& storeId, const Json& account);

// Removes the stored account equal to `account` (a set removal); nothing when it is gone
// already. Throws cloud::StoreError.
void removePaymentAccount(cloud::DocumentStore& store, const std::string& storeId, const Json& account);

}  // namespace vendrika
