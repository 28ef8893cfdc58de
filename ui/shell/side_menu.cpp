/*
 * Draws the side menu and carries out what its buttons ask. While isOpen_ is false nothing is
 * drawn; while it is true, the parts are read from the store context at each drawing, so the menu
 * keeps no copy of them. The constructor ties the event names to actions, and the actions that
 * leave the page close the menu first. In multi-user mode the lock chip stands in for the store
 * change and logout.
 */
#include "ui/shell/side_menu.h"

#include "ui/kit/lock_chip.h"

#include <algorithm>
#include <string>

namespace vendrika::shell {

using kit::icon;

using runtime::arg;
using runtime::Html;
using runtime::on;

SideMenu::SideMenu(runtime::Session& session, StoreContext& store) : Component(session), store_(store) {
  handle("closeMenu", [this](const runtime::Event&) { close(); });
  handle("toggleFullScreen", [this](const runtime::Event& e) { toggleFullScreen(e.arg == "on"); });
  handle("openPage", [this](const runtime::Event& e) {
    // Only the menu's own routes: the argument comes from the page.
    auto known = std::find_if(appPages.begin(), appPages.end(), [&](const MenuEntry& m) { return e.arg == m.route; });
    // The route handed on is the table's own string; an argument that matches no entry does
    // nothing.
    if (known != appPages.end()) goTo(known->route);
  });
  handle("openProfile", [this](const runtime::Event&) { goTo("/settings/my-profile"); });
  handle("changeStore", [this](const runtime::Event&) {
    // Tested here too, although the button is not drawn in multi-user mode: a page drawn before
    // the mode changed can still send the event.
    if (isMultiUser()) return;
    close();
    store_.isSelectStoreModalOpen = true;
  });
  handle("logout", [this](const runtime::Event&) {
    if (isMultiUser()) return;
    close();
    store_.logout();
  });
  // The name comes from the kit, so that the lock chip drawn in renderChips reaches this handler.
  handle(kit::kLockHandler, [this](const runtime::Event&) { lock(); });
}

bool SideMenu::isMultiUser() const { return store_.isMultiUser(); }

void SideMenu::goTo(const std::string& route) {
  close();
  session().router().navigate(route, {.replace = true});
}

void SideMenu::toggleFullScreen(bool on) {
  // Only the host's answer changes the state: without the desktop bridge nothing changes.
  session().callBridge("set_fullscreen", {{"fullscreen", on}}, [this, on](bool ok, const nlohmann::json&) {
    if (ok) store_.isFullScreen = on;
  });
}

void SideMenu::lock() {
  // Closed first, or the menu would still be open over the page after the unlock.
  close();
  store_.lock();
}

void SideMenu::render(Html& html) {
  if (!isOpen_) return;
  html.el("div", {{"class", "side-menu-wrapper"}}, [&] {
    html.el("div", {{"class", "side-menu-backdrop"}, on("click", "closeMenu")});
    html.el("nav", {{"class", "side-menu color-corvane-light"}, {"aria-label", "menu"}}, [&] {
      const bool full = store_.isFullScreen;
      // The argument is the state wanted, not the present one: in full screen the button sends
      // "off", which the handler turns into false.
      html.el("button",
              {{"class", "icon-button fullscreen-toggle"},
               {"type", "button"},
               {"aria-label", full ? "exit full screen" : "full screen"},
               on("click", "toggleFullScreen"),
               arg(full ? "off" : "on")},
              [&] { icon(html, full ? Icon::contract : Icon::expand); });
      renderStoreHeader(html);
      renderAdmin(html);
      renderEntries(html);
      renderChips(html);
    });
  });
}

void SideMenu::renderStoreHeader(Html& html) {
  if (!store_.hasOperatingStore()) return;
  const Json& store = store_.operatingStore;
  const Json& logo = field(store, "logo");
  html.el("div", {{"class", "store-header"}}, [&] {
    // Three cases: no logo object gives the large storefront icon, a logo without a small image
    // gives the cube, and otherwise the small image is shown.
    if (!logo.is_object()) {
      icon(html, Icon::storefront, "store-logo store-logo-large");
    } else if (text(logo, "small").empty()) {
      icon(html, Icon::cube, "store-logo");
    } else {
      html.el("img", {{"class", "store-logo"}, {"src", text(logo, "small")}, {"alt", ""}});
    }
    html.el("div", {{"class", "store-name"}}, text(store, "name"));
    html.el("div", {{"class", "store-handle"}}, "@" + text(store, "userName"));
  });
}

void SideMenu::renderAdmin(Html& html) {
  // Skipped while nobody is acting, since there are no details to show.
  if (!store_.admin.is_object()) return;
  const Json& details = field(store_.admin, "details");
  html.el("button", {{"class", "menu-admin"}, {"type", "button"}, on("click", "openProfile")}, [&] {
    const std::string photo = text(details, "photo");
    if (photo.empty()) {
      html.el("span", {{"class", "avatar"}}, [&] { icon(html, Icon::person); });
    } else {
      html.el("img", {{"class", "avatar"}, {"src", photo}, {"alt", ""}});
    }
    html.el("span", {{"class", "menu-admin-text"}}, [&] {
      html.el("span", {{"class", "menu-admin-name"}}, text(details, "displayName"));
      html.el("span", {{"class", "menu-admin-email"}}, text(details, "email"));
    });
  });
}

void SideMenu::renderEntries(Html& html) {
  html.el("ul", {{"class", "menu-entries"}}, [&] {
    for (const auto& entry : appPages) {
      // Compared as whole strings, so the entry is highlighted on its own route and not on longer
      // ones below it.
      const bool current = store_.currentRoute == entry.route;
      html.el("li", {}, [&] {
        html.el("button",
                {{"class", current ? "menu-entry color-corvane-grey" : "menu-entry color-corvane-light"},
                 {"type", "button"},
                 on("click", "openPage"),
                 arg(entry.route)},
                [&] {
                  html.el("span", {{"class", "menu-entry-title"}}, entry.title);
                  icon(html, entry.icon);
                });
      });
    }
    // Leaves the function that fills the list, not renderEntries itself, so the ul is still
    // completed after the entries.
    if (isMultiUser()) return;
    html.el("li", {}, [&] {
      html.el("button",
              {{"class", "menu-entry color-corvane-light"}, {"type", "button"}, on("click", "changeStore")}, [&] {
                html.el("span", {{"class", "menu-entry-title"}}, "CHANGE STORE");
                html.el("span", {{"class", "menu-entry-icons"}}, [&] {
                  icon(html, Icon::swap);
                  icon(html, Icon::storefront);
                });
              });
    });
  });
}

void SideMenu::renderChips(Html& html) {
  html.el("div", {{"class", "menu-chips"}}, [&] {
    // Members switch through the lock in this mode, so logout, which its handler would ignore, is
    // not offered.
    if (isMultiUser()) {
      kit::lockChip(html, store_);
    } else {
      html.el("button", {{"class", "chip logout-chip"}, {"type", "button"}, on("click", "logout")}, [&] {
        icon(html, Icon::logOut);
        html.el("span", {}, "Logout");
      });
    }
  });
}

}  // namespace vendrika::shell
