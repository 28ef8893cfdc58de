/*
 * Draws a link to /settings as an arrow icon, labelled "back" since it has no text.
 */
#include "ui/settings/back_to_settings.h"

#include "ui/kit/icons.h"

namespace vendrika {

void backToSettings(runtime::Html& html) {
  html.el("a", {{"class", "icon-button back-to-settings"}, {"href", "/settings"}, {"aria-label", "back"}},
          [&] { kit::icon(html, kit::Icon::arrowBack); });
}

}  // namespace vendrika
