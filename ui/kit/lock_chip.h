#pragma once
// The lock chip of a shared device (menu and sale header): a lock icon and the seconds before the
// idle lock falls. The browser counts the seconds down from the time left that the server sends
// and starts again on the user's activity; the server decides the lock itself. A click sends
// the enclosing component's `lock` handler. Draws nothing outside multi-user mode.
#include "ui/context/store_context.h"
#include "ui/runtime/html.h"

namespace vendrika::kit {

inline constexpr const char* kLockHandler = "lock";

void lockChip(runtime::Html& html, const StoreContext& store, std::string_view cssClass = "");

}  // namespace vendrika::kit
