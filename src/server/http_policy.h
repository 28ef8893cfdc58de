#pragma once
// What every HTTP answer of the server carries, the device cookie that makes a browser profile
// one device, and how big a request body may be on each route. Free of the network library.
#include "src/http/http_types.h"

#include <cstddef>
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
std::size_t bodyLimit(std::string_view method, std::string_view target, std::size_t uploadLimit,
                      std::size_t otherLimit);

}  // namespace vendrika::server
