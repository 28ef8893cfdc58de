#include "ui/cloud/device_pin.h"

#include "ui/cloud/crypto.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

namespace vendrika::cloud {

namespace {
// Moderate limits (3 passes over 256 MiB): a stolen settings file costs an attacker a second per
// guess. The work runs on the worker pool, whose few threads bound the memory held at once.
constexpr unsigned long long kPinOpsLimit = crypto_pwhash_argon2id_OPSLIMIT_MODERATE;
constexpr std::size_t kPinMemLimit = crypto_pwhash_argon2id_MEMLIMIT_MODERATE;
}  // namespace

bool isValidPin(std::string_view pin) {
  return pin.size() == kPinLength && std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string hashPin(std::string_view pin) {
  if (!isValidPin(pin)) throw std::invalid_argument("A PIN is " + std::to_string(kPinLength) + " digits.");
  initCrypto();
  char hash[crypto_pwhash_argon2id_STRBYTES];
  if (crypto_pwhash_argon2id_str(hash, pin.data(), pin.size(), kPinOpsLimit, kPinMemLimit) != 0)
    throw std::runtime_error("The PIN could not be hashed: out of memory.");
  return hash;
}

bool isPinHash(std::string_view stored) {
  return stored.starts_with(crypto_pwhash_argon2id_STRPREFIX) && stored.size() < crypto_pwhash_argon2id_STRBYTES;
}

bool pinMatches(std::string_view stored, std::string_view typed) {
  if (!isValidPin(typed) || !isPinHash(stored)) return false;
  initCrypto();
  // The library reads a NUL-terminated string.
  const std::string hash(stored);
  return crypto_pwhash_argon2id_str_verify(hash.c_str(), typed.data(), typed.size()) == 0;
}

}  // namespace vendrika::cloud
