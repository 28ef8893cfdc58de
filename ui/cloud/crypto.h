#pragma once
// Small cryptographic helpers over libsodium shared by ID tokens, accounts and file storage.
#include <optional>
#include <string>
#include <string_view>

namespace vendrika::cloud {

// Initialises libsodium once; throws std::runtime_error when it cannot.
void initCrypto();

std::string base64UrlEncode(std::string_view bytes);  // without padding
// nullopt for text that is not unpadded base64url.
std::optional<std::string> base64UrlDecode(std::string_view text);

// `bytes` random bytes from the system's secure source, as base64url text.
std::string randomToken(std::size_t bytes = 32);

// Lower-case hex SHA-256 of the text: how secrets such as refresh tokens are stored.
std::string sha256Hex(std::string_view text);

// True when `text` consists only of base64url characters and is 1 to `maxLength` long.
bool isBase64UrlText(std::string_view text, std::size_t maxLength = 256);

}  // namespace vendrika::cloud
