/*
 * Issues and checks signed sign-in tokens with one secret shared by both directions. The
 * constructor loads that secret from its file, making the file first when it is absent. Issuing
 * signs the encoded header and claims joined by a dot; verifying computes the same signature over
 * everything before the last dot, and decodes the claims after it matches. A token that fails any
 * check gives nullopt, with no hint of which check it was.
 */
#include "ui/cloud/id_token.h"

#include "ui/cloud/atomic_file.h"
#include "ui/cloud/crypto.h"
#include "ui/common/record.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

namespace vendrika::cloud {

namespace {

// Only this one header is ever accepted, so a token cannot choose its own algorithm.
const std::string& encodedHeader() {
  static const std::string header = base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");
  return header;
}

std::string sign(const std::array<unsigned char, 32>& secret, const std::string& signingInput) {
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256(mac, reinterpret_cast<const unsigned char*>(signingInput.data()),
                         signingInput.size(), secret.data());
  return base64UrlEncode(std::string_view(reinterpret_cast<const char*>(mac), sizeof mac));
}

}  // namespace

IdTokens::IdTokens(std::filesystem::path secretFile) {
  initCrypto();
  if (!std::filesystem::exists(secretFile)) {
    std::string fresh(secret_.size(), '\0');
    randombytes_buf(fresh.data(), fresh.size());
    // Keep: when two servers start together on one data folder, both use the first secret.
    writeFileAtomically(secretFile, fresh, Existing::Keep);
    sodium_memzero(fresh.data(), fresh.size());
  }
  // The secret is read back even when it was just generated, since another server's file may have
  // been kept instead of ours. The generated bytes are wiped above for the same reason they are
  // wiped below: the member holds the working copy.
  std::string stored = readWholeFile(secretFile);
  if (stored.size() != secret_.size())
    throw std::runtime_error("The sign-in secret " + secretFile.string() + " is damaged: it must hold 32 bytes.");
  std::copy(stored.begin(), stored.end(), secret_.begin());
  sodium_memzero(stored.data(), stored.size());
}

std::string IdTokens::issue(const std::string& uid, const std::string& email, int64_t nowMs) const {
  Json claims{{"uid", uid}, {"email", email}, {"issuedAt", nowMs}, {"expiresAt", nowMs + kIdTokenLifetimeMs}};
  std::string signingInput = encodedHeader() + "." + base64UrlEncode(claims.dump());
  return signingInput + "." + sign(secret_, signingInput);
}

std::optional<IdTokenClaims> IdTokens::verify(const std::string& token, int64_t nowMs) const {
  auto firstDot = token.find('.');
  auto lastDot = token.rfind('.');
  if (firstDot == std::string::npos || firstDot == lastDot) return std::nullopt;
  if (std::string_view(token).substr(0, firstDot) != encodedHeader()) return std::nullopt;
  auto mac = base64UrlDecode(std::string_view(token).substr(lastDot + 1));
  // The verify call reads exactly crypto_auth_hmacsha256_BYTES from the decoded signature, so a
  // shorter one must be refused before it.
  if (!mac || mac->size() != crypto_auth_hmacsha256_BYTES) return std::nullopt;
  // crypto_auth_hmacsha256_verify compares in constant time.
  if (crypto_auth_hmacsha256_verify(reinterpret_cast<const unsigned char*>(mac->data()),
                                    reinterpret_cast<const unsigned char*>(token.data()), lastDot,
                                    secret_.data()) != 0)
    return std::nullopt;
  auto payload = base64UrlDecode(std::string_view(token).substr(firstDot + 1, lastDot - firstDot - 1));
  if (!payload) return std::nullopt;
  // With exceptions turned off, malformed JSON yields a discarded value, which is not an object
  // and fails the next test.
  Json claims = Json::parse(*payload, nullptr, false);
  if (!claims.is_object()) return std::nullopt;
  const Json& uid = field(claims, "uid");
  const Json& email = field(claims, "email");
  const Json& issuedAt = field(claims, "issuedAt");
  const Json& expiresAt = field(claims, "expiresAt");
  // Types are tested first because get throws on a mismatch, while a bad token should give
  // nullopt.
  if (!uid.is_string() || !email.is_string() || !issuedAt.is_number_integer() ||
      !expiresAt.is_number_integer())
    return std::nullopt;
  IdTokenClaims result{uid.get<std::string>(), email.get<std::string>(), issuedAt.get<int64_t>(),
                       expiresAt.get<int64_t>()};
  // The expiry moment itself is already too late: a token issued at 0 expires at 3600000, passes
  // at 3599999 and is refused at 3600000.
  if (nowMs >= result.expiresAt) return std::nullopt;
  return result;
}

}  // namespace vendrika::cloud
