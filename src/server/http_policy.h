#pragma once
// What every HTTP answer of the server carries, the device cookie that makes a browser profile
// one device, and how big a request body may be on each route. Free of the network library.
#include "src/http/http_types.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vendrika::server {

inline constexpr const char* kDeviceCookie = "vendrika_device";

// Content-Security-Policy, nosniff, referrer and cache headers, in the order they are sent.
const std::vector<std::pair<std::string, std::string>>& commonHeaders();

// The value of cookie `name` in a Cookie header, or empty.
std::string cookieValue(std::string_view header, std::string_view name);
// A device id is 32 random bytes in base64url.
bool isDeviceId(std::string_view id);
// Set-Cookie for a new device id; Secure when the site is served over https.
std::string deviceCookie(const std::string& id, bool secure);

// The one-time upload addresses take pictures and files; every other route takes small bodies.
inline constexpr std::string_view kUploadPrefix = "/upload/";
inline constexpr std::string_view kDownloadPrefix = "/download/";

// The M-Pesa confirmation and the account pages (password reset, address verification, owner
// change) must answer however busy the server is: a payment M-Pesa could not confirm is lost,
// and a locked-out member cannot help themselves. Their bodies are small forms, and each of the
// two draws on a part of the room for bodies that no other body may take.
inline constexpr std::size_t kAccountFormBytes = 64 << 10;
enum class BodyRoom {
  Shared,        // every other route
  AccountPages,  // the password reset, address verification and owner change pages
  MobileMoney,   // the M-Pesa confirmation and validation
};

// How big a request's body may be, and which part of the room for bodies it draws on.
struct BodyRule {
  std::size_t limit;
  BodyRoom room;
};
// `path` is the request's path without its query.
BodyRule bodyRule(std::string_view method, std::string_view path, std::size_t uploadLimit, std::size_t otherLimit);

// Who a peer address is when the server shares out its limits: an IPv4 address, or the /64
// network of an IPv6 address (one household or machine holds a whole /64).
std::string clientOf(const std::string& peerAddress);

}  // namespace vendrika::server
