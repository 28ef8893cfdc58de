#pragma once
// Short-lived signed ID tokens: the proof of sign-in that every store-service request carries.
// A token has the compact form of a JSON Web Token (base64url header.payload.signature), signed
// with HMAC-SHA256 under a 32-byte secret that is made once and stays in the data folder; no
// other copy exists, so a token is valid only for the server that issued it.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vendrika::cloud {

struct IdTokenClaims {
  std::string uid;
  std::string email;
  int64_t issuedAt = 0;   // ms since the epoch
  int64_t expiresAt = 0;  // ms since the epoch
};

constexpr int64_t kIdTokenLifetimeMs = 60 * 60 * 1000;

class IdTokens {
 public:
  // Reads the secret from `secretFile`, creating it (mode 0600) when absent. Throws
  // std::runtime_error when the file cannot be made or read, or does not hold 32 bytes.
  explicit IdTokens(std::filesystem::path secretFile);

  std::string issue(const std::string& uid, const std::string& email, int64_t nowMs) const;
  // The claims of a well-formed, genuine token that has not expired at `nowMs`; nullopt otherwise.
  std::optional<IdTokenClaims> verify(const std::string& token, int64_t nowMs) const;

 private:
  std::array<unsigned char, 32> secret_{};
};

}  // namespace vendrika::cloud
