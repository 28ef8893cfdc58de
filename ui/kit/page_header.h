#pragma once
// The header bar every page starts with: the button that opens the side menu, the page's title
// and, optionally, the page's own controls at the end. The bar turns to the danger colour while
// the device works on training data, so nobody mistakes it for the real store. Footer bars take
// the same colour.
#include "ui/context/store_context.h"
#include "ui/runtime/html.h"

#include <functional>
#include <string_view>

namespace vendrika::kit {

// The root's handler that opens the side menu; the header's menu button sends it.
inline constexpr const char* kOpenMenuHandler = "openMenu";

// The button that opens the side menu, as the header and footer bars show it.
void menuButton(runtime::Html& html, std::string_view cssClass = "icon-button");

// The footer bar, in the header bar's colour, holding the page's controls; `cssClass` comes
// first (for example "narrow-only" for a bar only narrow screens show).
void pageFooter(runtime::Html& html, const StoreContext& store, std::string_view cssClass,
                const std::function<void()>& controls);

// A view deeper than its page's menu entry shows a back arrow in place of the menu button: its
// click sends `backHandler` to the page.
void pageHeader(runtime::Html& html, const StoreContext& store, std::string_view title,
                const std::function<void()>& endControls = {}, std::string_view backHandler = {});

}  // namespace vendrika::kit
