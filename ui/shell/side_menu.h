#pragma once
// The side menu: an overlay over the page with the full-screen toggle, the operating store,
// the acting admin, the menu entries (the current one highlighted) and, by user mode, the
// store change and logout or the lock chip with the seconds left before the idle lock.
#include "ui/context/store_context.h"
#include "ui/runtime/component.h"
#include "ui/kit/icons.h"

#include <array>

namespace vendrika::shell {

using kit::Icon;

struct MenuEntry {
  const char* title;
  const char* route;
  Icon icon;
};

// The menu entries (`appPages`), in the order shown.
inline constexpr std::array<MenuEntry, 7> appPages = {{
    {"SALE", "/sale", Icon::cash},
    {"ITEMS", "/items", Icon::pricetags},
    {"CLIENTS", "/clients", Icon::happy},
    {"ACCOUNTING", "/accounting", Icon::book},
    {"SETTINGS", "/settings", Icon::cog},
    {"NOTIFICATION", "/activities", Icon::notificationsCircle},
    {"DASHBOARD", "/dashboard", Icon::analytics},
}};

class SideMenu : public runtime::Component {
 public:
  SideMenu(runtime::Session& session, StoreContext& store);

  void open() { isOpen_ = true; }
  void close() { isOpen_ = false; }
  bool isOpen() const { return isOpen_; }

  void render(runtime::Html& html) override;

 private:
  // Multi-user mode: members share the device and switch by PIN behind the lock screen.
  bool isMultiUser() const;
  // Menu navigation makes the chosen page the root of the history, and closes the menu.
  void goTo(const std::string& route);
  void toggleFullScreen(bool on);
  void lock();

  void renderStoreHeader(runtime::Html& html);
  void renderAdmin(runtime::Html& html);
  void renderEntries(runtime::Html& html);
  void renderChips(runtime::Html& html);

  StoreContext& store_;
  bool isOpen_ = false;
};

}  // namespace vendrika::shell
