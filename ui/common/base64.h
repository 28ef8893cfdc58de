#pragma once
// Base64 as browsers read and write it (data URLs, pictures sent as text).
#include <optional>
#include <string>
#include <string_view>

namespace vendrika::util {

// Standard alphabet with "=" padding.
std::string encodeBase64(std::string_view bytes);

// Decodes as a browser's atob does: ASCII blanks are skipped and padding may be missing; any
// other character outside the alphabet, or a length that cannot be Base64, gives nothing.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace vendrika::util
