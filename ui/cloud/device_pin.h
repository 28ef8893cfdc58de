#pragma once
// A member's PIN on a shared device. PINs are kept only as Argon2id strings (each with its own
// salt inside); there is no way to compare a PIN in clear text. Hashing and verifying take a
// noticeable time on purpose, so callers hand these functions to the worker pool and never run
// them on the event thread.
#include <cstddef>
#include <string>
#include <string_view>

namespace vendrika::cloud {

// The lock screen's keypad checks the PIN once this many digits have been typed.
inline constexpr std::size_t kPinLength = 4;

// Whether `pin` is a PIN a member may have: exactly `kPinLength` ASCII digits.
bool isValidPin(std::string_view pin);

// The Argon2id string to store for `pin`. Throws std::invalid_argument for a text that is not a
// valid PIN and std::runtime_error when the hash cannot be computed (out of memory).
std::string hashPin(std::string_view pin);

// Whether `stored` has the form of what hashPin makes: an Argon2id string.
bool isPinHash(std::string_view stored);

// Whether `typed` is the PIN that `stored` was made from. False for anything stored that is not an
// Argon2id string, in particular a PIN kept in clear text by older settings: such a member gets a
// temporary PIN instead.
bool pinMatches(std::string_view stored, std::string_view typed);

}  // namespace vendrika::cloud
