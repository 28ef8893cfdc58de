/*
 * Stores a page's state in the member's device entry, sorts a stored state into one of four cases,
 * and flags it as used after it was taken back. Both writers find the member by id again inside
 * the settings update, so they change the settings being written and do nothing if the entry is
 * gone.
 */
#include "ui/context/saved_page_state.h"

#include "ui/context/device_users.h"

namespace vendrika {

namespace {
// Long enough for the unlocked page to be drawn with the state before it counts as used.
constexpr std::int64_t kMarkUsedAfterMs = 1000;
}  // namespace

bool savePageState(StoreContext& store, Json state) {
  const Json memberId = field(store.admin, "id");
  if (!deviceUser(store.storeOfflineSettings, memberId)) return false;
  state["id"] = text(store.admin, "id");
  state["used"] = false;
  state["timeCreated"] = store.now();
  store.updateStoreOfflineSettings([&](Json& settings) {
    if (Json* entry = deviceUser(settings, memberId)) (*entry)["offlineData"] = state;
  });
  return true;
}

SavedState savedStateFor(const StoreContext& store, const Json& savedEntry, std::string_view page) {
  const Json& saved = field(savedEntry, "offlineData");
  if (!saved.is_object()) return SavedState::none;
  if (text(saved, "page") != page) return SavedState::otherPage;
  const std::int64_t made = static_cast<std::int64_t>(num(saved, "timeCreated"));
  // A state exactly `kSavedStateLifeMs` old is still fresh.
  if (flag(saved, "used") || store.now() - made > kSavedStateLifeMs) return SavedState::stale;
  return SavedState::fresh;
}

runtime::Timer markSavedStateUsed(StoreContext& store, const Json& savedEntry) {
  // The id is copied because the timer fires after `savedEntry` may be gone. `store` is held by
  // reference, so it must outlive the timer.
  const Json memberId = field(savedEntry, "id");
  return store.session().setTimeout(kMarkUsedAfterMs, [&store, memberId] {
    store.updateStoreOfflineSettings([&](Json& settings) {
      if (Json* entry = deviceUser(settings, memberId); entry && field(*entry, "offlineData").is_object())
        (*entry)["offlineData"]["used"] = true;
    });
  });
}

}  // namespace vendrika
