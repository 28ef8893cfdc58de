#pragma once
// Kenyan mobile numbers are stored and compared in one form: twelve digits beginning with the
// country code 254 ("254712345678"), whatever way they were typed.
#include <optional>
#include <string>
#include <string_view>

namespace vendrika::util {

// The phone in its stored form, or nothing when it is not a Kenyan number. Spaces, dashes and a
// leading "+" are dropped; a local number "07…" or "01…" loses its 0 and, like one typed
// without it ("7…", "1…"), gets 254 in front; what is left must be exactly twelve digits
// beginning with 254.
std::optional<std::string> validatePhone(std::string_view phone);

}  // namespace vendrika::util
