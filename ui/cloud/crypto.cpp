/*
 * Wraps libsodium calls so that callers pass and get std::string instead of raw buffers. The
 * random bytes of a token go through the encoder, so a token is plain base64url text.
 */
#include "ui/cloud/crypto.h"

#include <sodium.h>

#include <stdexcept>

namespace vendrika::cloud {

void initCrypto() {
  // sodium_init returns 1 when it has already run, so repeated calls pass and only a negative
  // result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("The cryptography library could not start.");
}

std::string base64UrlEncode(std::string_view bytes) {
  constexpr int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  // The length counts a terminating NUL: 3 bytes need 5 here and leave 4 characters after the
  // resize.
  std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    variant);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::optional<std::string> base64UrlDecode(std::string_view text) {
  // Four characters carry 3 bytes, and the extra 3 cover a last partial group: 6 characters get
  // room for 6 bytes and need 4.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Given `end`, the decoder stops at the first foreign character and still reports success, so
  // `end` must also be compared with the end of the text.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        nullptr, &length, &end, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(length);
  return out;
}

std::string randomToken(std::size_t bytes) {
  initCrypto();
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  return base64UrlEncode(raw);
}

std::string sha256Hex(std::string_view text) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  char hex[2 * crypto_hash_sha256_BYTES + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

// Tests characters and length only: "A" passes here, yet base64UrlDecode refuses it, as one
// character cannot make a byte.
bool isBase64UrlText(std::string_view text, std::size_t maxLength) {
  if (text.empty() || text.size() > maxLength) return false;
  for (char c : text) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace vendrika::cloud
