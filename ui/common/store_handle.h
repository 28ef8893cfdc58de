#pragma once
// A store's handle (its "User Name"): 1 to kMaxHandleLength ASCII letters, digits and '_'.
// Handles are unique without regard to case, so a handle is kept and compared in lower case.
#include <cstddef>
#include <string_view>

namespace vendrika::util {

inline constexpr std::size_t kMaxHandleLength = 100;

// Whether `c` may appear in a handle.
bool isHandleCharacter(char c);

// True for a handle of 1 to kMaxHandleLength handle characters.
bool isValidHandle(std::string_view handle);

}  // namespace vendrika::util
