#pragma once
// A store's name, as its owner types it when making the store: required, and short enough for
// a receipt's heading and a store card.
#include <cstddef>

namespace vendrika::util {

inline constexpr std::size_t kMaxStoreNameLength = 100;  // characters

}  // namespace vendrika::util
