/*
 * Answers both questions from the acting admin's record at each call, caching nothing; a missing
 * e-mail never counts as a match.
 */
#include "ui/settings/store_rights.h"

namespace vendrika {

bool isOwner(const StoreContext& store) { return store.hasOperatingStore() && flag(store.admin, "owner"); }

bool actsAsSignedInAccount(const StoreContext& store) {
  if (!store.signedInUser) return false;
  const std::string acting = text(field(store.admin, "details"), "email");
  return !acting.empty() && acting == store.signedInUser->email;
}

}  // namespace vendrika
