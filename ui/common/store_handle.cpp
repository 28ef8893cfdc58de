/*
 * Checks a handle's length and characters, using explicit ASCII ranges so that the answer does not
 * depend on the locale.
 */
#include "ui/common/store_handle.h"

#include <algorithm>

namespace vendrika::util {

bool isHandleCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isValidHandle(std::string_view handle) {
  return !handle.empty() && handle.size() <= kMaxHandleLength &&
         std::all_of(handle.begin(), handle.end(), isHandleCharacter);
}

}  // namespace vendrika::util
