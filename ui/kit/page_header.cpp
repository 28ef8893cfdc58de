#include "ui/kit/page_header.h"

#include "ui/kit/icons.h"

namespace vendrika::kit {

namespace {
// The side menu belongs to the root, not to the page; the button names the root's component id
// (the key the session mounts the root under) so its click reaches the root from any page.
constexpr const char* kRootComponentId = "root";
}  // namespace

void menuButton(runtime::Html& html, std::string_view cssClass) {
  html.el("button",
          {{"class", cssClass}, {"type", "button"}, {"aria-label", "menu"}, {"data-c", kRootComponentId},
           runtime::on("click", kOpenMenuHandler)},
          [&] { icon(html, Icon::menu); });
}

void pageFooter(runtime::Html& html, const StoreContext& store, std::string_view cssClass,
                const std::function<void()>& controls) {
  std::string classes(cssClass);
  classes += store.isTrainingMode ? " page-footer color-danger" : " page-footer color-corvane";
  html.el("footer", {{"class", classes}}, controls);
}

void pageHeader(runtime::Html& html, const StoreContext& store, std::string_view title,
                const std::function<void()>& endControls, std::string_view backHandler) {
  const char* colour = store.isTrainingMode ? "page-header color-danger" : "page-header color-corvane";
  html.el("header", {{"class", colour}}, [&] {
    if (!backHandler.empty()) {
      html.el("button",
              {{"class", "icon-button back-button"}, {"type", "button"}, {"aria-label", "back"},
               runtime::on("click", backHandler)},
              [&] { icon(html, Icon::arrowBack); });
    } else {
      menuButton(html, "icon-button menu-button");
    }
    html.el("h1", {{"class", "page-title"}}, title);
    if (endControls) html.el("div", {{"class", "page-header-end"}}, endControls);
  });
}

}  // namespace vendrika::kit
