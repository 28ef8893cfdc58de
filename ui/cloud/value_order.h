#pragma once
// The cloud store's order of field values. Values of different types order by type (null,
// booleans, numbers, texts, arrays, objects); numbers by value, texts by their bytes, arrays
// element by element, objects field by field in key order. Equal under this order is the
// store's deep equality: 1 equals 1.0, and the order of an object's keys does not matter.
#include "ui/common/record.h"

namespace vendrika::cloud {

// Negative, zero or positive as `a` orders before, with or after `b`.
int compareValues(const Json& a, const Json& b);
bool equalValues(const Json& a, const Json& b);
// Whether the two values are of one type (any two numbers are).
bool sameType(const Json& a, const Json& b);

}  // namespace vendrika::cloud
