#pragma once
// A hash map keyed by text that can be searched with a string_view, without building a string
// for every look-up.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vendrika {

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

template <class Value>
using TextMap = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

}  // namespace vendrika
