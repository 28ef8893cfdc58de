/*
 * Holds the server's HTTP rules as plain functions: the fixed headers, the device cookie, the size
 * limit and room of a body, and the key a client is counted under. Apart from the header list,
 * built once, they keep nothing between calls.
 */
#include "src/server/http_policy.h"

#include "service/change_owner.h"
#include "service/mpesa_confirmation.h"
#include "ui/cloud/accounts.h"

#include <arpa/inet.h>

#include <array>
#include <cstring>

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
    // The equals sign must follow the name at once, so looking for id does not match id2=x; the
    // size test keeps that index in range. The first cookie of the name wins.
    if (part.size() > name.size() && part.substr(0, name.size()) == name && part[name.size()] == '=')
      return std::string(part.substr(name.size() + 1));
    if (semi == std::string_view::npos) break;
    header.remove_prefix(semi + 1);
  }
  return {};
}

bool isDeviceId(std::string_view id) {
  // 32 bytes are 256 bits, which at 6 bits a character take 43 characters without padding.
  return id.size() == 43 &&
         id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") == std::string::npos;
}

std::string deviceCookie(const std::string& id, bool secure) {
  // 315360000 seconds are 3650 days. HttpOnly keeps page scripts from reading the id.
  return std::string(kDeviceCookie) + "=" + id + "; Path=/; Max-Age=315360000; HttpOnly; SameSite=Strict" +
         (secure ? "; Secure" : "");
}

namespace {

BodyRoom roomOf(std::string_view path) {
  for (std::string_view prefix : {service::kC2bConfirmationPrefix, service::kC2bValidationPrefix})
    if (path.starts_with(prefix)) return BodyRoom::MobileMoney;
  for (std::string_view page :
       {cloud::kPasswordResetPath, cloud::kEmailVerificationPath, std::string_view(service::kConfirmOwnerChangePath)})
    if (path == page) return BodyRoom::AccountPages;
  return BodyRoom::Shared;
}

}  // namespace

BodyRule bodyRule(std::string_view method, std::string_view path, std::size_t uploadLimit, std::size_t otherLimit) {
  if (method == "POST" && path.starts_with(kUploadPrefix)) return {uploadLimit, BodyRoom::Shared};
  const BodyRoom room = roomOf(path);
  // A smaller otherLimit still wins: at 32 KiB it lowers the form limit of 64 KiB to 32 KiB.
  if (room != BodyRoom::Shared) return {std::min(kAccountFormBytes, otherLimit), room};
  return {otherLimit, room};
}

std::string clientOf(const std::string& peerAddress) {
  in6_addr v6{};
  // IPv4 text, and anything else that does not parse as IPv6, comes back unchanged.
  if (::inet_pton(AF_INET6, peerAddress.c_str(), &v6) != 1) return peerAddress;
  std::array<char, INET6_ADDRSTRLEN> text{};
  // An IPv4 peer on an IPv6 socket appears as a mapped address; its last four bytes give the plain
  // IPv4 text, so both forms count as one client.
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    ::inet_ntop(AF_INET, &v6.s6_addr[12], text.data(), text.size());
    return text.data();
  }
  // Clearing the low 8 bytes leaves the 64-bit network part, so its addresses all give the same
  // text.
  std::memset(&v6.s6_addr[8], 0, 8);
  ::inet_ntop(AF_INET6, &v6, text.data(), text.size());
  return std::string(text.data()) + "/64";
}

}  // namespace vendrika::server
