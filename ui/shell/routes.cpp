/*
 * Turns an address path into the page to show. The path is cut into names by segmentsOf, and
 * resolveRoute compares them with the known one- and two-segment routes. What fits none becomes a
 * redirect to the sale page or, for a two-part settings path, to the settings page.
 */
#include "ui/shell/routes.h"

#include <algorithm>
#include <array>
#include <vector>

namespace vendrika::shell {

namespace {
constexpr std::array<std::string_view, 7> kTopPages = {"items",   "sale",     "accounting", "activities",
                                                       "clients", "dashboard", "settings"};
constexpr std::array<std::string_view, 5> kSettingsPages = {"my-profile", "device", "printer-settings", "my-store",
                                                            "participants"};

bool contains(const auto& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Path segments without empty ones, so "/items/" and "//items" read as "items".
std::vector<std::string> segmentsOf(std::string_view path) {
  std::vector<std::string> segments;
  while (!path.empty()) {
    auto slash = path.find('/');
    // With no slash left, find gives npos, substr takes the whole rest and the loop ends below.
    auto part = path.substr(0, slash);
    if (!part.empty()) segments.emplace_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return segments;
}

Route redirect(std::string page) {
  Route route;
  // Set before page is moved from on the next line.
  route.redirectTo = "/" + page;
  route.page = std::move(page);
  return route;
}
}  // namespace

Route resolveRoute(std::string_view path) {
  const auto segments = segmentsOf(path);
  if (segments.empty()) return redirect("sale");
  const std::string& first = segments[0];
  if (segments.size() == 1 && (contains(kTopPages, first) || first == "archives")) return Route{first, {}, ""};
  // So /archives/sold gives page archives with viewPoint sold, while /archives alone has no
  // parameter.
  if (segments.size() == 2 && first == "archives") return Route{"archives", {{"viewPoint", segments[1]}}, ""};
  if (segments.size() == 2 && first == "settings") {
    if (contains(kSettingsPages, segments[1])) return Route{segments[1], {}, ""};
    return redirect("settings");  // a settings tab no child route knows
  }
  return redirect("sale");
}

}  // namespace vendrika::shell
