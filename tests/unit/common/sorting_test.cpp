/*
 * Checks two in-place sorts of a list of records by one field. sortArrayMarks compares the raw
 * values, numbers as numbers and texts by character code, while sortArray compares lower-cased
 * text. Both keep the order of records that compare equal, in either direction, so the expected
 * orders depend on where ties stood before the sort.
 */
#include "ui/common/sorting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vendrika::util {
namespace {

std::vector<std::string> ids(const Json& list) {
  std::vector<std::string> out;
  for (const Json& r : list) out.push_back(r["id"].get<std::string>());
  return out;
}

using Ids = std::vector<std::string>;

TEST(SortArrayMarks, OrdersByRawValue) {
  // A missing field ranks with 0. In the first case d (12) and b (5) lead, a (no field) and c (0)
  // tie and keep their order, and e (-1) ends the list. Descending is not the ascending result
  // reversed: for t = 2, 1, 2, 1 that would give c, a, d, b instead of a, c, b, d.
  const struct {
    const char* name;
    const char* list;
    const char* field;
    bool descending;
    Ids expected;
  } cases[] = {
      {"records without the field follow positive values when descending",
       R"([{"id":"a"},{"id":"b","totalSold":5},{"id":"c","totalSold":0},{"id":"d","totalSold":12},
           {"id":"e","totalSold":-1}])",
       "totalSold", true, {"d", "b", "a", "c", "e"}},
      {"the empty text counts as zero against numbers",
       R"([{"id":"a","v":1},{"id":"b","v":""},{"id":"c","v":-1},{"id":"d","v":false}])", "v", false,
       {"c", "b", "d", "a"}},
      {"texts by character code, capitals first, nameless first",
       R"([{"id":"banana","name":"banana"},{"id":"Apple","name":"Apple"},{"id":"none"},{"id":"apple","name":"apple"}])",
       "name", false, {"none", "Apple", "apple", "banana"}},
      {"numbers by value, not as texts",
       R"([{"id":"a","p":100},{"id":"b","p":9},{"id":"c","p":25.5}])", "p", false, {"b", "c", "a"}},
      {"numeric text against a number counts as its number",
       R"([{"id":"a","p":"30"},{"id":"b","p":9},{"id":"c","p":100}])", "p", false, {"b", "a", "c"}},
      {"equal values keep their order, ascending",
       R"([{"id":"a","t":2},{"id":"b","t":1},{"id":"c","t":2},{"id":"d","t":1}])", "t", false, {"b", "d", "a", "c"}},
      {"equal values keep their order, descending",
       R"([{"id":"a","t":2},{"id":"b","t":1},{"id":"c","t":2},{"id":"d","t":1}])", "t", true, {"a", "c", "b", "d"}},
  };
  for (const auto& c : cases) {
    Json list = Json::parse(c.list);
    Json& result = sortArrayMarks(list, c.field, c.descending);
    // Addresses are compared because a sorted copy would have equal contents.
    EXPECT_EQ(&result, &list) << c.name;
    EXPECT_EQ(ids(list), c.expected) << c.name;
  }
}

TEST(SortArray, OrdersByLowerCasedText) {
  Json list = Json::parse(R"([{"id":"1","folder":"/Drinks"},{"id":"2","folder":"/bakery"},
                              {"id":"3","folder":"/drinks"},{"id":"4","folder":"/Apples"}])");
  // By character code "/Drinks" would come before "/bakery"; lower-cased, it follows it and ties
  // with "/drinks".
  sortArray(list, "folder", false);
  EXPECT_EQ(ids(list), (Ids{"4", "2", "1", "3"}));
  // This sort starts from the order left by the one above, where 1 already stands before 3, so the
  // tie stays 1, 3.
  sortArray(list, "folder", true);
  EXPECT_EQ(ids(list), (Ids{"1", "3", "2", "4"}));
}

TEST(SortArray, LeavesListsWithoutTheFieldAsTheyAre) {
  // The ids are out of alphabetical order so that a fallback to sorting by id would show.
  Json list = Json::parse(R"([{"id":"b"},{"id":"a"},{"id":"c"}])");
  sortArray(list, "folder", false);
  EXPECT_EQ(ids(list), (Ids{"b", "a", "c"}));
}

}  // namespace
}  // namespace vendrika::util
