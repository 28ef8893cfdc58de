/*
 * Walks the query part by part with views, copying only the names and values it keeps.
 */
#include "ui/common/url_params.h"

#include <string>

namespace vendrika::util {

Json getAllUrlParams(std::string_view url) {
  Json params = Json::object();
  const auto question = url.find('?');
  if (question == std::string_view::npos) return params;
  std::string_view rest = url.substr(question + 1);
  while (true) {
    const auto amp = rest.find('&');
    const std::string_view part = rest.substr(0, amp);
    const auto eq = part.find('=');
    const std::string_view name = part.substr(0, eq);
    // "a=1&b=x=y&c" gives a "1", b "x=y" and c "": only the first "=" splits a part.
    if (!name.empty()) params[std::string(name)] = eq == std::string_view::npos ? "" : std::string(part.substr(eq + 1));
    if (amp == std::string_view::npos) return params;
    rest.remove_prefix(amp + 1);
  }
}

}  // namespace vendrika::util
