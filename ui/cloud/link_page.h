#pragma once
// The pages that single-use links mailed to an account lead to (password reset, address
// verification): each shows a form for a valid link on GET, acts on POST, and says plainly why
// a link that cannot be used is refused.
#include "src/http/http_types.h"
#include "ui/cloud/accounts.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vendrika::cloud {

// What a link page says of a link it cannot use.
struct LinkRefusals {
  std::string_view title;
  std::string_view expired;
  std::string_view used;
  std::string_view unknown;
};

// The answer for a link that cannot be used, or nullopt for a valid one.
std::optional<http::HttpResponse> linkRefusal(LinkTokenState state, const LinkRefusals& texts);
// A plain page of one paragraph under the page's title.
http::HttpResponse linkMessage(int status, const LinkRefusals& texts, std::string_view text);

// A form's fields: the body arrives URL-encoded, like a query.
std::map<std::string, std::string> formFields(const http::HttpRequest& request);
// The token the link carries in its address.
std::string linkToken(const http::HttpRequest& request);

using LinkPageHandler = std::function<http::HttpResponse(Accounts&, const http::HttpRequest&)>;
// Serves `show` on GET and `act` on POST of `path`.
void mountLinkPage(http::HttpRouter& router, std::string_view path, Accounts& accounts, LinkPageHandler show,
                   LinkPageHandler act);

}  // namespace vendrika::cloud
