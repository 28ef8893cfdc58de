/*
 * Writes the small HTML pieces that dialogs share straight into the Html they are given. Outline
 * icons come from a table that pairs a name with SVG path data, and the sign-out button draws its
 * icon through the same lookup. The buttons only name an event, "logout" or
 * "sendVerificationAgain"; acting on it is left to the dialog around them.
 */
#include "ui/context/dialog_parts.h"

#include <array>
#include <utility>

namespace vendrika {

namespace {

using runtime::Html;

// Stroked paths on a 24 by 24 grid; the stroke takes the text colour.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kOutlines{{
    {"eye", "M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6z"},
    {"eye-off",
     "M2 12s3.6-7 10-7c2 0 3.7.7 5.1 1.6 M22 12s-3.6 7-10 7c-2 0-3.7-.7-5.1-1.6 M9.9 9.9a3 3 0 0 0 4.2 4.2 "
     "M3 3l18 18"},
    {"log-out", "M10 4H6a2 2 0 0 0-2 2v12a2 2 0 0 0 2 2h4 M15 16l4-4-4-4 M19 12H9"},
    {"close", "M6 6l12 12 M18 6L6 18"},
    {"storefront",
     "M3 9l1.6-5h14.8L21 9 M3 9a3 3 0 0 0 6 0a3 3 0 0 0 6 0a3 3 0 0 0 6 0 M5 11.5V20h14v-8.5 M10 20v-5h4v5"},
    {"person", "M12 12a4 4 0 1 0 0-8a4 4 0 1 0 0 8z M4 21c0-4 3.6-7 8-7s8 3 8 7"},
}};

}  // namespace

void outlineIcon(Html& html, std::string_view name) {
  for (const auto& [iconName, path] : kOutlines) {
    if (iconName != name) continue;
    // aria-hidden keeps the drawing from screen readers, so a control that shows nothing but an
    // icon needs a label of its own.
    html.el("svg",
            {{"class", "icon"},
             {"viewBox", "0 0 24 24"},
             {"aria-hidden", "true"},
             {"fill", "none"},
             {"stroke", "currentColor"},
             {"stroke-width", "1.8"},
             {"stroke-linecap", "round"},
             {"stroke-linejoin", "round"}},
            [&] {
              // One path element draws the whole icon, as each "M" starts a new stroke: "close"
              // runs from 6,6 to 18,18, then from 18,6 to 6,18.
              html.el("path", {{"d", path}});
            });
    return;
  }
}

void productIcon(Html& html, std::string_view cssClass) {
  html.el("img", {{"class", cssClass}, {"src", "/assets/icon/favicon.svg"}, {"alt", "Vendrika"}});
}

void logoutControl(Html& html) {
  // The type is given because a button inside a form submits it by default.
  html.el("button", {{"class", "logout-control"}, {"type", "button"}, runtime::on("click", "logout")}, [&] {
    outlineIcon(html, "log-out");
    html.el("span", {}, "Logout");
  });
}

void verificationNotice(Html& html, std::string_view email) {
  // The status role lets screen readers announce the notice without interrupting.
  html.el("div", {{"class", "verify-notice"}, {"role", "status"}}, [&] {
    html.el("p", {}, "Stores that added " + std::string(email) +
                         " as a member open once you verify this address: follow the link mailed to it.");
    html.el("button", {{"class", "verify-again"}, {"type", "button"}, runtime::on("click", "sendVerificationAgain")},
            "Send the link again");
  });
}

}  // namespace vendrika
