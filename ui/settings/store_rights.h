#pragma once
// Who may see and change the store's administration: read from the acting admin, which in
// multi-user mode need not be the signed-in account.
#include "ui/context/store_context.h"

namespace vendrika {

// The acting admin is the store's owner.
bool isOwner(const StoreContext& store);

// The acting admin is the signed-in account itself (their e-mails are equal), so this device's
// settings are changed by the person who signed it in.
bool actsAsSignedInAccount(const StoreContext& store);

}  // namespace vendrika
