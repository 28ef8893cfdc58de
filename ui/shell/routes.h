#pragma once
// The route table: which page an address shows, and which addresses redirect elsewhere.
#include <map>
#include <string>
#include <string_view>

namespace vendrika::shell {

struct Route {
  std::string page;                           // page name, such as "sale", "archives", "device"
  std::map<std::string, std::string> params;  // route parameters, such as viewPoint of "archives/:viewPoint"
  std::string redirectTo;                     // the address to show instead ("" when none)

  bool operator==(const Route&) const = default;
};

// Matches a decoded path ("/settings/device") against the routes in their order. A redirect
// also names the page it lands on, so the page can show at once.
Route resolveRoute(std::string_view path);

}  // namespace vendrika::shell
