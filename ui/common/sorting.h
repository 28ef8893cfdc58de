#pragma once
// The list sorts pages use for items, search results and item histories. Both sort in place,
// keep the order of equal records and return the list they were given.
#include "ui/common/record.h"

#include <string_view>

namespace vendrika::util {

// Sorts records by the raw value of `field`: numbers by value, texts by character code (capitals
// before small letters). An absent, empty, zero or false value counts as the empty text, which
// compared with a number counts as 0; a text compared with a number counts as its number. Lists
// and records as values compare equal to everything. Ascending unless `descending`.
Json& sortArrayMarks(Json& list, std::string_view field, bool descending);

// What sortArrayMarks compares of a record's `field`, and how: below, equal to or above zero as
// `a` sorts before, with or after `b` in ascending order. For lists kept in that order by hand.
Json markKey(const Json& record, std::string_view field);
int compareMarkKeys(const Json& a, const Json& b);

// Sorts records by the lower-cased text of `field` (for text fields). A record without the field
// compares equal to every other.
Json& sortArray(Json& list, std::string_view field, bool descending);

}  // namespace vendrika::util
