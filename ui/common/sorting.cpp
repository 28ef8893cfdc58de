/*
 * Sorts a JSON list in place and returns that same list. sortArray orders by lower-cased text,
 * sortArrayMarks by the value itself; each hands sortByKey a key maker and a three-way comparison.
 * Positions are sorted by those keys first, and the records are moved into their new order once at
 * the end.
 */
#include "ui/common/sorting.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace vendrika::util {

namespace {

// Sorts the records of `list` stably by a key computed once per record; `compare` answers
// below, equal to or above zero as JavaScript sort callbacks do.
template <typename Key, typename MakeKey, typename Compare>
Json& sortByKey(Json& list, bool descending, MakeKey makeKey, Compare compare) {
  // Anything but a list comes back untouched.
  if (!list.is_array()) return list;
  std::vector<Key> keys;
  keys.reserve(list.size());
  for (const Json& record : list) keys.push_back(makeKey(record));
  std::vector<std::size_t> order(list.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    int c = compare(keys[a], keys[b]);
    // Descending turns the comparison round instead of reversing the result, so records with equal
    // keys keep their list order both ways.
    return descending ? c > 0 : c < 0;
  });
  Json sorted = Json::array();
  // Each position occurs once in `order`, so no record is read after it was moved from.
  for (std::size_t i : order) sorted.push_back(std::move(list[i]));
  list = std::move(sorted);
  return list;
}

template <typename T>
int threeWay(const T& a, const T& b) {
  return a < b ? -1 : b < a ? 1 : 0;
}

std::optional<std::string> lowerText(const Json& record, std::string_view name) {
  const Json& value = field(record, name);
  if (value.is_null()) return std::nullopt;
  std::string s = text(value);
  // Changes ASCII letters only; the bytes of other UTF-8 characters stay as they are.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  });
  return s;
}

int compareLowerTexts(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return a && b ? threeWay(*a, *b) : 0;
}

}  // namespace

// The value the comparison sees: falsy values become the empty text, true counts as 1.
Json markKey(const Json& record, std::string_view name) {
  const Json& value = field(record, name);
  if (!truthy(value)) return "";
  if (value.is_boolean()) return 1;
  return value;
}

int compareMarkKeys(const Json& a, const Json& b) {
  // Two texts compare byte by byte, so "10" comes before "9".
  if (a.is_string() && b.is_string()) return threeWay(a.get_ref<const std::string&>(), b.get_ref<const std::string&>());
  bool aScalar = a.is_string() || a.is_number();
  bool bScalar = b.is_string() || b.is_number();
  if (!aScalar || !bScalar) return 0;
  // At least one side is a number here, so a text counts as its number: "10" against 9 gives 1.
  return threeWay(num(a), num(b));
}

Json& sortArrayMarks(Json& list, std::string_view name, bool descending) {
  return sortByKey<Json>(list, descending, [&](const Json& r) { return markKey(r, name); }, compareMarkKeys);
}

Json& sortArray(Json& list, std::string_view name, bool descending) {
  return sortByKey<std::optional<std::string>>(
      list, descending, [&](const Json& r) { return lowerText(r, name); }, compareLowerTexts);
}

}  // namespace vendrika::util
