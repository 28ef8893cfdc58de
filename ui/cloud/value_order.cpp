/*
 * Compares two JSON values by ranking their types first and looking at their contents only when
 * the ranks agree. compareValues is the centre: it hands objects to compareObjects, which calls it
 * back for the values under equal keys, so nested values are followed by recursion. Equality and
 * the type test come from the same ranks and comparison, so equal values are also of the same
 * type.
 */
#include "ui/cloud/value_order.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace vendrika::cloud {

namespace {
int typeRank(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return 0;
    case Json::value_t::boolean:
      return 1;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return 2;
    case Json::value_t::string:
      return 3;
    case Json::value_t::array:
      return 4;
    case Json::value_t::object:
      return 5;
    default:
      return 6;
  }
}

template <class T>
int threeWay(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// NaN orders before every other number and equals itself, so the order stays total.
int compareNumbers(double a, double b) {
  // With a NaN present the operands become "is a number" flags: NaN against 5 compares false with
  // true and gives -1, and two NaNs give 0.
  if (std::isnan(a) || std::isnan(b)) return threeWay(!std::isnan(a), !std::isnan(b));
  return threeWay(a, b);
}

// The result holds iterators into the object, not copies, so the object must outlive it and stay
// unchanged.
std::vector<Json::const_iterator> fieldsByKey(const Json& object) {
  std::vector<Json::const_iterator> fields;
  fields.reserve(object.size());
  for (auto it = object.begin(); it != object.end(); ++it) fields.push_back(it);
  std::sort(fields.begin(), fields.end(), [](auto x, auto y) { return x.key() < y.key(); });
  return fields;
}

int compareObjects(const Json& a, const Json& b) {
  auto fa = fieldsByKey(a), fb = fieldsByKey(b);
  for (std::size_t i = 0; i < fa.size() && i < fb.size(); ++i) {
    // The key decides before the value: {"a":2} against {"b":1} gives -1 here without reading 2 or
    // 1.
    if (int c = fa[i].key().compare(fb[i].key()); c != 0) return threeWay(c, 0);
    if (int c = compareValues(fa[i].value(), fb[i].value()); c != 0) return c;
  }
  // All shared positions were equal, so the object with fewer fields comes first: {"a":1} before
  // {"a":1,"b":0}.
  return threeWay(fa.size(), fb.size());
}
}  // namespace

int compareValues(const Json& a, const Json& b) {
  int ra = typeRank(a), rb = typeRank(b);
  if (ra != rb) return threeWay(ra, rb);
  switch (ra) {
    case 1:
      return threeWay(a.get<bool>(), b.get<bool>());
    case 2:
      return compareNumbers(a.get<double>(), b.get<double>());
    case 3:
      return threeWay(a.get_ref<const std::string&>().compare(b.get_ref<const std::string&>()), 0);
    case 4:
      for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (int c = compareValues(a[i], b[i]); c != 0) return c;
      return threeWay(a.size(), b.size());
    case 5:
      return compareObjects(a, b);
    default:
      return 0;
  }
}

bool equalValues(const Json& a, const Json& b) { return compareValues(a, b) == 0; }

bool sameType(const Json& a, const Json& b) { return typeRank(a) == typeRank(b); }

}  // namespace vendrika::cloud
