/*
 * Draws the settings menu from one fixed table and navigates to the link that is clicked. Both
 * render() and the click handler go through mayOpen(), so what is shown and what is followed obey
 * the same rule. Rights are read from the store context at each call, so a change of acting admin
 * counts from the next click or draw.
 */
#include "ui/settings/settings_page.h"

#include "ui/kit/icons.h"
#include "ui/kit/page_header.h"
#include "ui/settings/store_rights.h"

#include <array>
#include <string_view>

namespace vendrika {

using kit::Icon;
using runtime::Html;

namespace {
enum class Right { anyone, signedInAccount, owner };

struct SettingsLink {
  std::string_view title;
  std::string_view route;
  Icon icon;
  Right right;
};

// Links are drawn in this order, and the route doubles as the argument its button sends back.
constexpr std::array<SettingsLink, 5> kLinks = {{
    {"Device", "/settings/device", Icon::phonePortrait, Right::signedInAccount},
    {"Store", "/settings/my-store", Icon::storefront, Right::owner},
    {"Participants", "/settings/participants", Icon::people, Right::anyone},
    {"My Profile", "/settings/my-profile", Icon::person, Right::anyone},
    {"Printer", "/settings/printer-settings", Icon::print, Right::anyone},
}};

bool mayOpen(const StoreContext& store, Right right) {
  switch (right) {
    case Right::anyone: return true;
    case Right::signedInAccount: return actsAsSignedInAccount(store);
    case Right::owner: return isOwner(store);
  }
  // Reached only by a value outside the enum, which is refused.
  return false;
}
}  // namespace

SettingsPage::SettingsPage(runtime::Session& session, StoreContext& store) : Component(session), store_(store) {
  handle("back", [this](const runtime::Event&) { this->session().router().navigate("/sale"); });
  // The argument comes from the page: only a link the acting admin may see is followed.
  handle("openSetting", [this](const runtime::Event& e) {
    // The argument must equal a table route exactly, and the right is tested again at click time.
    // For example, "/settings/my-store" sent while the acting admin is not the owner matches the
    // second entry but fails mayOpen(), so nothing happens.
    for (const SettingsLink& link : kLinks)
      if (link.route == e.arg && mayOpen(store_, link.right)) this->session().router().navigate(std::string(link.route));
  });
}

void SettingsPage::render(Html& html) {
  html.el("app-settings", {{"class", "page"}}, [&] {
    kit::pageHeader(html, store_, "settings", [&] {
      html.el("button", {{"class", "icon-button"}, {"type", "button"}, {"aria-label", "back"}, runtime::on("click", "back")},
              [&] { kit::icon(html, Icon::arrowBack); });
    });
    html.el("div", {{"class", "page-content settings-list"}}, [&] {
      // Right::anyone does not look at the store, so without this check those links would show
      // with no store open. The header above is still drawn.
      if (!store_.hasOperatingStore()) return;
      for (const SettingsLink& link : kLinks) {
        if (!mayOpen(store_, link.right)) continue;
        html.el("button",
                {{"class", "settings-link"}, {"type", "button"}, runtime::on("click", "openSetting"), runtime::arg(link.route)},
                [&] {
                  kit::icon(html, link.icon, "settings-link-icon");
                  html.el("span", {{"class", "settings-link-title"}}, link.title);
                  kit::icon(html, Icon::chevronForward, "settings-link-chevron");
                });
      }
    });
  });
}

}  // namespace vendrika
