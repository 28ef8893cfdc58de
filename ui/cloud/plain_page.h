#pragma once
// The few plain pages reached from links in e-mail (the password reset). They are written with
// the escaping HTML writer, load nothing, run no script, cannot be framed and leak no address.
#include "src/http/http_types.h"
#include "ui/runtime/html.h"

#include <functional>
#include <string_view>

namespace vendrika::cloud {

// A complete page with `title` as its title and heading, followed by what `body` writes.
http::HttpResponse plainPage(int status, std::string_view title, const std::function<void(runtime::Html&)>& body);

}  // namespace vendrika::cloud
