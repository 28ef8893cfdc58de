/*
 * Turns clicks in a small menu into a change of the store's sort settings. Only whether the menu
 * is open is kept here; the key and direction are read from the store context at each render, so
 * the arrow follows a change made elsewhere.
 */
#include "ui/catalogue/pages/filter_item.h"

#include "ui/catalogue/pages/item_display.h"
#include "ui/kit/icons.h"

namespace vendrika {

FilterItem::FilterItem(runtime::Session& session, StoreContext& store, std::string side)
    : Component(session), store_(store), side_(std::move(side)) {
  handle("open", [this](const runtime::Event&) { open_ = true; });
  handle("dismiss", [this](const runtime::Event&) { open_ = false; });
  // The menu stays open after a choice, so the moved arrow can be seen; a click on the backdrop
  // closes it.
  handle("sortBy", [this](const runtime::Event& e) { store_.updateFilter(e.arg); });
}

void FilterItem::render(runtime::Html& html) {
  html.el("app-filter-item", {{"class", "filter-item"}}, [&] {
    html.el("button", {{"class", "icon-button"}, {"type", "button"}, {"aria-label", "sort"}, runtime::on("click", "open")},
            [&] { kit::icon(html, kit::Icon::funnel); });
    if (!open_) return;
    html.el("div", {{"class", "popover-backdrop"}, runtime::on("click", "dismiss")});
    html.el("div", {{"class", "popover popover-" + side_}, {"role", "menu"}}, [&] {
      html.el("p", {{"class", "popover-header"}}, "Sort Items By: ");
      // The key travels as the click's argument and comes back as e.arg in the sortBy handler. A
      // null badge gives plain text.
      auto entry = [&](const char* key, const char* label, const char* badge) {
        html.el("button", {{"class", "popover-entry"}, {"type", "button"}, runtime::on("click", "sortBy"), runtime::arg(key)},
                [&] {
                  if (badge) html.el("span", {{"class", std::string("badge ") + badge}}, label);
                  else html.text(label);
                  sortArrow(html, key, store_.filterSettings.key, store_.filterSettings.desc);
                });
      };
      entry("name", "Name", nullptr);
      entry("totalSold", "Sales", "color-success");
      entry("currentStock", "Stock", "color-primary");
      entry("markedPrice", "Price", nullptr);
    });
  });
}

}  // namespace vendrika
