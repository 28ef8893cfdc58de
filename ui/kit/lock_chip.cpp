/*
 * Draws the countdown button from the store's lock state, passing the time left and the idle limit
 * to the browser in milliseconds.
 */
#include "ui/kit/lock_chip.h"

#include "ui/context/idle_lock.h"
#include "ui/kit/icons.h"

#include <algorithm>
#include <string>

namespace vendrika::kit {

void lockChip(runtime::Html& html, const StoreContext& store, std::string_view cssClass) {
  const auto fallsIn = store.lockFallsIn();
  // This check also makes the dereferences of fallsIn below valid.
  if (!store.isMultiUser() || !fallsIn) return;
  const std::int64_t idleMs = static_cast<std::int64_t>(idleSeconds(store.storeOfflineSettings)) * 1000;
  const bool held = store.preventLockScreen();
  std::string classes = "chip lock-chip";
  if (!cssClass.empty()) classes += " " + std::string(cssClass);
  html.el("button", {{"class", classes}, {"type", "button"}, {"aria-label", "lock"}, runtime::on("click", kLockHandler)}, [&] {
    icon(html, Icon::lockClosed);
    // A held lock shows the full idle time. Otherwise 5001 ms left shows 5, 5000 ms shows 4, and
    // an overdue lock shows 0.
    html.el("span",
            {{"class", "lock-countdown"},
             {"data-lock-in", std::to_string(*fallsIn)},
             {"data-idle", std::to_string(idleMs)},
             {"data-held", held ? "1" : "0"}},
            std::to_string(held ? idleMs / 1000 : std::max<std::int64_t>(0, (*fallsIn - 1) / 1000)));
  });
}

}  // namespace vendrika::kit
