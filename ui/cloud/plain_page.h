#pragma once
// The few plain pages reached from links in e-mail (the password reset, the address
// verification, the change of a store's owner), in the application's style: its palette and
// sign-in card. They are written with the escaping HTML writer, load nothing but the
// application's style sheets and icon, run no script, cannot be framed and leak no address.
#include "src/http/http_types.h"
#include "ui/runtime/html.h"

#include <functional>
#include <string_view>

namespace vendrika::cloud {

// A complete page with `title` as its title and heading, followed by what `body` writes, on
// the card the sign-in uses. A form's fields go in labels and inputs; its buttons are the
// card's full-width buttons; a paragraph of class "error" is shown in the danger colour.
http::HttpResponse plainPage(int status, std::string_view title, const std::function<void(runtime::Html&)>& body);

}  // namespace vendrika::cloud
