/*
 * Decides whether a request names this server, by reducing Host values and URLs to a bare host
 * name. isOwnOrigin() builds on isOwnHost(), which builds on hostName().
 */
#include "src/server/host_check.h"

#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <cctype>

namespace vendrika::server {

namespace {
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}
}  // namespace

std::string hostName(std::string_view host) {
  if (!host.empty() && host.front() == '[') {
    auto close = host.find(']');
    // An unclosed bracket gives an empty name, which isOwnHost() refuses.
    return close == std::string_view::npos ? std::string() : std::string(host.substr(1, close - 1));
  }
  auto colon = host.rfind(':');
  return std::string(colon == std::string_view::npos ? host : host.substr(0, colon));
}

std::string hostOf(std::string_view url) {
  auto start = url.find("://");
  if (start == std::string_view::npos) return {};
  start += 3;
  auto end = url.find_first_of("/?#", start);
  // Cutting at the path, query or fragment first keeps a colon in those from being taken for the
  // port's.
  return hostName(url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

bool isOwnHost(std::string_view hostHeader, std::string_view publicHost) {
  const std::string host = lower(hostName(hostHeader));
  if (host.empty()) return false;
  if (host == "localhost" || (!publicHost.empty() && host == lower(publicHost))) return true;
  boost::system::error_code ec;
  // This overload reports a name that is no IP literal through ec instead of throwing.
  boost::asio::ip::make_address(host, ec);
  return !ec;
}

bool isOwnOrigin(std::string_view hostHeader, std::string_view origin, std::string_view publicHost) {
  if (!isOwnHost(hostHeader, publicHost)) return false;
  const std::string host(hostHeader);
  // The Host value is used whole, so the port must agree too: an origin on port 8080 fails against
  // a Host with port 9090.
  return origin == "http://" + host || origin == "https://" + host;
}

}  // namespace vendrika::server
