#include "src/server/http_policy.h"

namespace vendrika::server {

const std::vector<std::pair<std::string, std::string>>& commonHeaders() {
  static const std::vector<std::pair<std::string, std::string>> headers = {
      {"Content-Security-Policy",
       "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
       "media-src 'self' data: blob:; font-src 'self' data:; connect-src 'self'; frame-src 'self' blob: data:; "
       "worker-src 'self' blob:; object-src 'none'; base-uri 'self'; form-action 'self'; frame-ancestors 'self'"},
      {"X-Content-Type-Options", "nosniff"},
      {"Referrer-Policy", "same-origin"},
      {"Cache-Control", "no-cache"},
  };
  return headers;
}

std::string cookieValue(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    auto semi = header.find(';');
    auto part = header.substr(0, semi);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    if (part.size() > name.size() && part.substr(0, name.size()) == name && part[name.size()] == '=')
      return std::string(part.substr(name.size() + 1));
    if (semi == std::string_view::npos) break;
    header.remove_prefix(semi + 1);
  }
  return {};
}

bool isDeviceId(std::string_view id) {
  return id.size() == 43 &&
         id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") == std::string::npos;
}

std::string deviceCookie(const std::string& id, bool secure) {
  return std::string(kDeviceCookie) + "=" + id + "; Path=/; Max-Age=315360000; HttpOnly; SameSite=Strict" +
         (secure ? "; Secure" : "");
}

std::size_t bodyLimit(std::string_view method, std::string_view target, std::size_t uploadLimit,
                      std::size_t otherLimit) {
  if (method == "POST" && target.substr(0, kUploadPrefix.size()) == kUploadPrefix) return uploadLimit;
  return otherLimit;
}

}  // namespace vendrika::server
