/*
 * Checks how a folder path is turned into readable text and how a folder tree is extended to cover
 * the paths its items name. Repair cases run from a table: each starting tree is copied, repaired
 * in place, then compared through both the returned flag and the whole resulting tree.
 */
#include "ui/catalogue/folders.h"

#include <gtest/gtest.h>

namespace vendrika {
namespace {

// Trees are compared exactly, so a folder added by the repair must also carry an empty subFolders
// array.
Json folder(const char* name, Json subFolders = Json::array()) { return {{"name", name}, {"subFolders", subFolders}}; }
Json itemIn(const char* path) { return {{"id", path}, {"folder", path}}; }

TEST(Folders, ReadableNameReplacesEverySlash) {
  EXPECT_EQ(readableFolderName("/Drinks/Soda"), " | Drinks | Soda");
  EXPECT_EQ(readableFolderName(""), "");
}

TEST(Folders, RepairAddsTheMissingPathInOnePass) {
  struct Case {
    const char* name;
    Json tree;
    Json items;
    bool added;
    Json repaired;
  };
  // In the shared parent case "/Food/Hot" adds Food, and "/Food/Cold" must find it in the same
  // pass or Food would appear twice.
  const Case cases[] = {
      {"missing parent and child", Json::array(), {itemIn("/Drinks/Soda")}, true,
       Json::array({folder("Drinks", Json::array({folder("Soda")}))})},
      {"missing child only", Json::array({folder("Drinks")}), {itemIn("/Drinks/Soda")}, true,
       Json::array({folder("Drinks", Json::array({folder("Soda")}))})},
      {"all there", Json::array({folder("Drinks", Json::array({folder("Soda")}))}), {itemIn("/Drinks/Soda")}, false,
       Json::array({folder("Drinks", Json::array({folder("Soda")}))})},
      {"root path", Json::array(), {itemIn("")}, false, Json::array()},
      {"letter case counts", Json::array({folder("drinks")}), {itemIn("/Drinks")}, true,
       Json::array({folder("drinks"), folder("Drinks")})},
      {"two items share the new parent", Json::array(), {itemIn("/Food/Hot"), itemIn("/Food/Cold")}, true,
       Json::array({folder("Food", Json::array({folder("Hot"), folder("Cold")}))})},
      {"no tree yet", nullptr, {itemIn("/Tea")}, true, Json::array({folder("Tea")})},
  };
  for (const Case& c : cases) {
    Json tree = c.tree;
    EXPECT_EQ(addMissingFolders(tree, c.items), c.added) << c.name;
    EXPECT_EQ(tree, c.repaired) << c.name;
  }
}

}  // namespace
}  // namespace vendrika
