#pragma once
// Which Host and Origin the server answers. Pages and the live connection are served only under
// loopback names, IP literals and the configured public host, so a page of another site that
// rebinds its own name to this machine's address reaches nothing (DNS rebinding).
#include <string>
#include <string_view>

namespace vendrika::server {

// The host part of a Host header value ("pos.shop.ke:8080" -> "pos.shop.ke", "[::1]:80" -> "::1").
std::string hostName(std::string_view hostHeader);
// The host of a URL ("https://pos.shop.ke/x" -> "pos.shop.ke"); empty when it has none.
std::string hostOf(std::string_view url);
// True for "localhost", an IP literal, or `publicHost` (when set); names compare without case.
bool isOwnHost(std::string_view hostHeader, std::string_view publicHost);
// A live connection must come from a page of this very host: Origin is http(s)://<Host>.
bool isOwnOrigin(std::string_view hostHeader, std::string_view origin, std::string_view publicHost);

}  // namespace vendrika::server
