#pragma once
// A page's state kept across the idle lock: written into the acting member's entry of this
// device's users (`offlineData`) when the lock comes, and taken back once, within a day, when the
// member unlocks the device again.
#include "ui/context/store_context.h"
#include "ui/runtime/clock.h"

#include <cstdint>
#include <string_view>

namespace vendrika {

inline constexpr std::int64_t kSavedStateLifeMs = 24LL * 60 * 60 * 1000;

// Writes `state` (with its "page") as the acting member's saved page state, stamped with the
// member's id, the time and as not used yet. Nothing is written, and false returned, for a
// member who is no user of this device.
bool savePageState(StoreContext& store, Json state);

// What a device user's saved state (`savedEntry`, the entry unlocked) holds for `page`.
enum class SavedState {
  none,       // nothing saved
  otherPage,  // another page's: this page is left as it is
  stale,      // this page's, but used already or older than a day: the page starts afresh
  fresh,      // this page's, to be taken back
};
SavedState savedStateFor(const StoreContext& store, const Json& savedEntry, std::string_view page);

// Marks the entry's saved state used a second after it was taken back, so that a later unlock
// does not take it back again; dropping the timer cancels the mark.
[[nodiscard]] runtime::Timer markSavedStateUsed(StoreContext& store, const Json& savedEntry);

}  // namespace vendrika
